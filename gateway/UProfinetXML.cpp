/*
 * Fills a fixed GSDML document with the station name and two area sizes and saves it as the
 * PROFINET device description. Read_Profinet_Param takes the three values from the parameter file
 * or falls back to defaults, Build_GSDML puts them into the template and returns the finished
 * bytes, and Write_GSDML_File stores these. Reading and writing report failure by throwing
 * plat::Error; Read_Profinet_Param_Reported and Save_GSDML_File run them under plat::guarded. The
 * values are read before the folder is asked for, and those same values are written. The station
 * name passes through escapeXmlAscii, which keeps the result pure ASCII.
 */
#include "gateway/UProfinetXML.h"

#include "gateway/ParGenFile.h"
#include "gateway/USaveBincc.h"

#include "platform/Files.h"
#include "platform/Guard.h"
#include "platform/IntConv.h"
#include "platform/UserDialogs.h"
#include "platform/XmlDoc.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// The gateway's PROFINET vendor and device identifiers.
constexpr const char* kVendorId = "0x0F73";
constexpr const char* kDeviceId = kProfinetDeviceId;  // the updater's parameter file carries it too

constexpr int kTextOverwrite = 3411;

// The engineering tool shows these for the identifiers the template refers to.
struct ExternalText {
    // Must match a TextId of the template letter for letter; nothing compares the two when the
    // document is built.
    const char* id;
    // Read as UTF-8, unlike the id, which is read as Latin-1. Characters outside ASCII may stand
    // here, because textLine turns them into numeric references.
    const char* value;
    bool valueFirst;  // the last entries carry their attributes the other way round
};

// The rows are written in this order. A TextId added to the template needs a row here, or the
// reference in the document points to no text.
constexpr ExternalText kTexts[] = {
    {"IDT_INFO_Device", "Quorim Gateways", false},
    {"IDT_NAME_DAP1", "MQXDevice", false},
    {"IDT_INFO_DAP1", "Profinet MQX Adapter", false},
    {"IDT_SUBSLOT_1", "Subslot 1", false},
    {"IDT_SUBSLOT_Interface", "Interface", false},
    {"IDT_SUBSLOT_Port1", "Port 1", false},
    {"IDT_SUBSLOT_Port2", "Port 2", false},
    {"IDT_RECORD_NAME_Head", "Parameters of head module", false},
    {"IDT_REF_Power", "Percent power", false},
    {"IDT_NAME_VS1", "Submodule V1", false},
    {"IDT_INFO_VS1", "Description of submodule V1", false},
    {"IDT_NAME_IS", "I", false},
    {"IDT_NAME_PS1", "P1", false},
    {"IDT_NAME_PS2", "P2", false},
    {"IDT_NAME_M1", "Module", false},
    {"IDT_INFO_M1", "device MQX", false},
    {"IDT_NAME_FAP", "FAP for MQX", false},
    {"IDT_INFO_FAP", "Description of FAP for MQX", false},
    {"IDT_RECORD_NAME_SlotCluster", "Parameters of the FAP", false},
    {"IDT_REF_SlotClusterBegin", "Beginning of slot cluster", false},
    {"IDT_NAME_M_PB1", "MQX Device ", false},
    {"IDT_INFO_M_PB1", "Description of MQX", false},
    {"IDT_NAME_S_PB1", "Module of a MQX", false},
    {"IDT_INFO_S_PB1", "Description of module of a MQX", false},
    {"IDT_PB_Input", "Digital input MQX", false},
    {"IDT_PB_InputBit0", "Digital input bit MQX", false},
    {"IDT_NAME_S1", "Submodule 1", false},
    {"IDT_INFO_S1", "Description of submodule 1", false},
    {"IDT_Input_1", "Input byte", false},
    {"IDT_Output_1", "Output word", false},
    {"IDT_CATEGORY_DI", "Digital Input", false},
    {"IDT_INFO_DI", "Description of digital input", false},
    {"IDT_CATEGORY_DO", "Digital output", false},
    {"IDT_INFO_DO", "Description of digital output", false},
    {"IDT_NAME_M1_IDT_REF_channel", "Canale x", false},
    {"IDT_REF_reaction_to_cpu_stop", "Reaction to CPU STOP", false},
    {"IDT_NAME_M1_Base_Parameters", "Base Parameters", false},
    {"IDT_ASSIGN_do_set_substitude_values", "Output substitute value", true},
    {"IDT_ASSIGN_do_values_will_hold", "Keep last value", true},
    {"IDT_ASSIGN_do_continue_counting", "Continue operation", true},
};

// The document; each {NAME} is filled in by Build_GSDML in one pass, so a substituted value is
// never scanned again for names.
constexpr const char* kTemplate = R"GSDML(<?xml version="1.0" encoding="iso-8859-1"?>
<!-- A fieldbus integration example. -->
<ISO15745Profile xmlns="http://www.profibus.com/GSDML/2003/11/DeviceProfile" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://www.profibus.com/GSDML/2003/11/DeviceProfile ..\xsd\GSDML-DeviceProfile-v2.31.xsd">
	<ProfileHeader>
		<ProfileIdentification>PROFINET Device Profile</ProfileIdentification>
		<ProfileRevision>1.00</ProfileRevision>
		<ProfileName>Device Profile for PROFINET Devices</ProfileName>
		<ProfileSource>PROFIBUS Nutzerorganisation e. V. (PNO)</ProfileSource>
		<ProfileClassID>Device</ProfileClassID>
		<ISO15745Reference>
			<ISO15745Part>4</ISO15745Part>
			<ISO15745Edition>1</ISO15745Edition>
			<ProfileTechnology>GSDML</ProfileTechnology>
		</ISO15745Reference>
	</ProfileHeader>
	<ProfileBody>
		<DeviceIdentity VendorID="{VENDOR_ID}" DeviceID="{DEVICE_ID}">
			<InfoText TextId="IDT_INFO_Device"/>
			<VendorName Value="Quorim"/>
		</DeviceIdentity>
		<DeviceFunction>
			<Family MainFamily="Gateway" ProductFamily="KG73632"/>
		</DeviceFunction>
		<ApplicationProcess>
			<DeviceAccessPointList>
				<DeviceAccessPointItem PNIO_Version="V2.3" RequiredSchemaVersion="V2.25" ID="IDD_1" PhysicalSlots="0..4" ModuleIdentNumber="0x00000001" MinDeviceInterval="64" ImplementationType="{STATION}" DNS_CompatibleName="{STATION}" FixedInSlots="0" ObjectUUID_LocalIndex="1" MultipleWriteSupported="true" MaxSupportedRecordSize="8192" ParameterizationSpeedupSupported="true" PowerOnToCommReady="350" DeviceAccessSupported="true" SharedDeviceSupported="true" CheckDeviceID_Allowed="false" NameOfStationNotTransferable="true">
					<ModuleInfo>
						<Name TextId="IDT_NAME_DAP1"/>
						<InfoText TextId="IDT_INFO_DAP1"/>
						<VendorName Value="Quorim"/>
						<OrderNumber Value="KG73632"/>
					</ModuleInfo>
					<SubslotList>
						<SubslotItem SubslotNumber="0" TextId="IDT_SUBSLOT_1"/>
						<SubslotItem SubslotNumber="32768" TextId="IDT_SUBSLOT_Interface"/>
						<SubslotItem SubslotNumber="32769" TextId="IDT_SUBSLOT_Port1"/>
						<SubslotItem SubslotNumber="32770" TextId="IDT_SUBSLOT_Port2"/>
					</SubslotList>
					<IOConfigData MaxInputLength="1440" MaxOutputLength="1440" MaxDataLength="2880"/>
					<UseableModules>
						<ModuleItemRef ModuleItemTarget="IDM_1" FixedInSlots="1"/>
					</UseableModules>
					<VirtualSubmoduleList>
						<VirtualSubmoduleItem ID="IDS_V1" SubmoduleIdentNumber="0x00000000">
							<IOData IOPS_Length="1" IOCS_Length="1"/>
							<ModuleInfo>
								<Name TextId="IDT_NAME_VS1"/>
								<InfoText TextId="IDT_INFO_VS1"/>
							</ModuleInfo>
						</VirtualSubmoduleItem>
					</VirtualSubmoduleList>
					<SystemDefinedSubmoduleList>
						<InterfaceSubmoduleItem ID="IDS_I" SubmoduleIdentNumber="0x00000001" SubslotNumber="32768" TextId="IDT_NAME_IS" SupportedRT_Classes="RT_CLASS_1" SupportedProtocols="SNMP;LLDP" SupportedMibs="MIB2">
							<ApplicationRelations>
								<TimingProperties SendClock="32" ReductionRatio="1 2 4 8 16 32 64 128 256 512"/>
							</ApplicationRelations>
						</InterfaceSubmoduleItem>
						<PortSubmoduleItem ID="IDS_P1" SubmoduleIdentNumber="0x00000002" SubslotNumber="32769" TextId="IDT_NAME_PS1" MaxPortRxDelay="350" MaxPortTxDelay="160"/>
						<PortSubmoduleItem ID="IDS_P2" SubmoduleIdentNumber="0x00000002" SubslotNumber="32770" TextId="IDT_NAME_PS2" MaxPortRxDelay="350" MaxPortTxDelay="160"/>
					</SystemDefinedSubmoduleList>
					<!-- This element tells the engineering tool that the DAP supports fieldbus integration (slot clusters). -->
					<!-- <FieldbusIntegrationSlots MaxSupported="127" Range="100..9999"/> -->
				</DeviceAccessPointItem>
			</DeviceAccessPointList>
			<ModuleList>
				<!-- The "normal" module carrying the FAP. -->
				<ModuleItem ID="IDM_1" ModuleIdentNumber="0x00000001">
					<ModuleInfo>
						<Name TextId="IDT_NAME_M1"/>
						<InfoText TextId="IDT_INFO_M1"/>
						<OrderNumber Value="12345-0040-M"/>
					</ModuleInfo>
					<VirtualSubmoduleList>
						<VirtualSubmoduleItem ID="IDM_1" SubmoduleIdentNumber="0x00000001">
							<IOData IOPS_Length="1" IOCS_Length="1">
								<Input>
									<DataItem DataType="OctetString" Length="{NB_OUT}" TextId="IDT_Input_1"/>
								</Input>
								<Output>
									<DataItem DataType="OctetString" Length="{NB_IN}" TextId="IDT_Output_1"/>
								</Output>
							</IOData>
							<RecordDataList>
								<ParameterRecordDataItem Index="128" Length="2">
									<Name TextId="IDT_NAME_M1_IDT_REF_channel"/>
									<Const ByteOffset="0" Data="0x00,0x00"/>
									<Ref TextId="IDT_REF_reaction_to_cpu_stop" Visible="true" DataType="BitArea" ByteOffset="0" BitOffset="0" BitLength="2" DefaultValue="2" AllowedValues="0..2" ValueItemTarget="IDV_reaction_to_cpu_stop" ID="IDT_REF_reaction_to_cpu_stop"/>
									<MenuList>
										<MenuItem ID="IDT_NAME_M1_IDT_REF_channel">
											<Name TextId="IDT_NAME_M1_IDT_REF_channel"/>
											<MenuRef MenuTarget="IDT_NAME_M1_Base_Parameters"/>
										</MenuItem>
										<MenuItem ID="IDT_NAME_M1_Base_Parameters">
											<Name TextId="IDT_NAME_M1_Base_Parameters"/>
											<ParameterRef ParameterTarget="IDT_REF_reaction_to_cpu_stop"/>
										</MenuItem>
									</MenuList>
								</ParameterRecordDataItem>
							</RecordDataList>
							<ModuleInfo>
								<Name TextId="IDT_NAME_M1"/>
								<InfoText TextId="IDT_INFO_M1"/>
							</ModuleInfo>
						</VirtualSubmoduleItem>
					</VirtualSubmoduleList>
				</ModuleItem>
			</ModuleList>
			<ValueList>
				<ValueItem ID="IDV_reaction_to_cpu_stop">
					<Assignments>
						<Assign TextId="IDT_ASSIGN_do_set_substitude_values" Content="0"/>
						<Assign TextId="IDT_ASSIGN_do_values_will_hold" Content="1"/>
						<Assign TextId="IDT_ASSIGN_do_continue_counting" Content="2"/>
					</Assignments>
				</ValueItem>
			</ValueList>
			<CategoryList>
				<CategoryItem ID="IDC_DI" TextId="IDT_CATEGORY_DI">
					<InfoText TextId="IDT_INFO_DI"/>
				</CategoryItem>
				<CategoryItem ID="IDC_DO" TextId="IDT_CATEGORY_DO">
					<InfoText TextId="IDT_INFO_DO"/>
				</CategoryItem>
			</CategoryList>
			<ExternalTextList>
				<PrimaryLanguage>
{TEXTS}
				</PrimaryLanguage>
			</ExternalTextList>
		</ApplicationProcess>
	</ProfileBody>
</ISO15745Profile>)GSDML";

// The characters XML 1.0 allows. Below 0x20 only tab, line feed and carriage return pass; the
// surrogates, U+FFFE and U+FFFF are outside too. Such characters may not appear even as a numeric
// reference, which is why escapeXmlAscii asks here before it writes one.
bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

QString textLine(const ExternalText& t) {
    const QString id = escapeXmlAscii(QString::fromLatin1(t.id));
    const QString value = escapeXmlAscii(QString::fromUtf8(t.value));
    // The arguments are swapped along with the attributes, so %1 is the value here and the id
    // below. Both are filled in one pass, so a percent sign with a digit inside a value would stay
    // as it is.
    if (t.valueFirst)
        return QStringLiteral("\t\t\t\t\t<Text Value=\"%1\" TextId=\"%2\"/>").arg(value, id);
    return QStringLiteral("\t\t\t\t\t<Text TextId=\"%1\" Value=\"%2\"/>").arg(id, value);
}

// An area size as the file may hold it: the house integer rule, then kept within the gateway's bounds.
int readAreaSize(const plat::XmlElement& root, const char* element) {
    const QString text = root.child(QString::fromLatin1(element)).text();
    // A text that is not an integer gives the largest size, not 0 as in the PROFIBUS description.
    // A number out of range goes to the nearer bound: -5 becomes 0, and a number above the limit
    // becomes the limit.
    const int v = plat::strToIntDef(text, kProfinetMaxAreaBytes);
    return std::clamp(v, 0, kProfinetMaxAreaBytes);
}

}  // namespace

// Walks over whole code points instead of UTF-16 units, because a character beyond U+FFFF must
// become a single reference: U+1F600 is written with the number 128512, while its two halves would
// give two references XML forbids. Text that is already escaped must not come through again, since
// its ampersands would be escaped a second time.
QString escapeXmlAscii(const QString& text) {
    QString out;
    out.reserve(text.size());
    const QList<uint> codes = text.toUcs4();  // a lone surrogate comes out as U+FFFD
    for (const uint u : codes) {
        const char32_t c = static_cast<char32_t>(u);
        switch (c) {
        // Inside the switch, continue goes to the next character of the loop, so the range checks
        // below see only characters without a named entity. A break would write the character
        // twice.
        case U'&': out += QLatin1String("&amp;"); continue;
        case U'<': out += QLatin1String("&lt;"); continue;
        case U'>': out += QLatin1String("&gt;"); continue;
        case U'"': out += QLatin1String("&quot;"); continue;
        case U'\'': out += QLatin1String("&apos;"); continue;
        default: break;
        }
        // A forbidden character becomes the replacement character U+FFFD, 65533 in decimal, so one
        // bad control character in a name neither makes the document unreadable nor vanishes
        // without a trace.
        if (!isXmlChar(c)) {
            out += QLatin1String("&#65533;");
        } else if (c < 0x20 || c >= 0x7F) {
            // Tab and line ends as references too: an attribute would otherwise read them back as blanks.
            out += QLatin1String("&#") + QString::number(static_cast<uint>(c)) + u';';
        } else {
            // Only 0x20 to 0x7E get here, so the narrowing to 16 bits loses nothing.
            out += QChar(static_cast<char16_t>(c));
        }
    }
    return out;
}

// Without a parameter file this does not fail: the sizes keep the defaults of ProfinetParam and
// the empty name becomes "SERIAL". A file that exists but cannot be loaded throws, so that a
// damaged file is not mistaken for a missing one.
ProfinetParam Read_Profinet_Param() {
    ProfinetParam p;
    QString name;
    if (plat::fileExists(g_ParGenFile)) {
        plat::XmlDocument doc;
        QString error;
        if (!doc.load(g_ParGenFile, &error)) throw plat::Error(error);
        const plat::XmlElement root = doc.root();
        p.nbIn = readAreaSize(root, "PROFINET_NB_IN");
        p.nbOut = readAreaSize(root, "PROFINET_NB_OUT");
        // The name the device gets: the same default for a file without the element, and no
        // more characters than its image keeps (the description forbids the controller to rename
        // the device, so the two must match).
        const plat::XmlElement sta = root.child(QStringLiteral("PROFINET_NAME_STA"));
        name = sta.isNull() ? pargen::readValue(pargen::elements()[pargen::indexOf(u"PROFINET_NAME_STA")], false, {})
                            : sta.text();
        // Cut before the blank test below, so a name whose kept part is all blanks also ends up as
        // "SERIAL".
        name.truncate(USaveBincc::kStationNameChars);
    }
    // A blank name is no name for the engineering tool; any other is kept exactly, blanks included.
    p.stationName = TrimCtl(name).isEmpty() ? QStringLiteral("SERIAL") : name;
    return p;
}

// Copies the template piece by piece and puts a value in place of each {NAME}. The sizes are
// written as they come: their range is kept by Read_Profinet_Param, not here, so a caller that
// fills param itself must keep them within the bounds.
QByteArray Build_GSDML(const ProfinetParam& param) {
    QString texts;
    for (const ExternalText& t : kTexts) {
        // A line break goes between the entries but not after the last, because the template has
        // its own break behind {TEXTS}.
        if (!texts.isEmpty()) texts += u'\n';
        texts += textLine(t);
    }
    // The name lands inside two attributes, ImplementationType and DNS_CompatibleName, where a
    // bare quote would end the value early. The texts were escaped in textLine already.
    const QString station = escapeXmlAscii(param.stationName);
    // Placeholder name and value. NB_OUT fills the Length under Input and NB_IN the one under
    // Output, since the controller sees the gateway's areas from the other side: nbOut = 16 gives
    // an input of 16 bytes.
    const QString values[][2] = {
        {QStringLiteral("STATION"), station},
        {QStringLiteral("NB_IN"), QString::number(param.nbIn)},
        {QStringLiteral("NB_OUT"), QString::number(param.nbOut)},
        {QStringLiteral("VENDOR_ID"), QString::fromLatin1(kVendorId)},
        {QStringLiteral("DEVICE_ID"), QString::fromLatin1(kDeviceId)},
        {QStringLiteral("TEXTS"), texts},
    };

    const QString tpl = QString::fromLatin1(kTemplate);
    QString doc;
    // Only an estimate that saves reallocations; the string still grows if a long station name
    // needs more.
    doc.reserve(tpl.size() + texts.size() + 64);
    qsizetype i = 0;
    while (i < tpl.size()) {
        const qsizetype open = tpl.indexOf(u'{', i);
        // No placeholder is left: the rest of the template is copied whole. An opening brace in
        // the template therefore has to start a placeholder and needs its closing brace.
        if (open < 0) {
            doc += QStringView(tpl).mid(i);
            break;
        }
        doc += QStringView(tpl).mid(i, open - i);
        const qsizetype close = tpl.indexOf(u'}', open);
        // The name without its braces: for {NB_IN} the braces are 6 apart, so 5 characters are
        // taken.
        const QStringView key = QStringView(tpl).mid(open + 1, close - open - 1);
        const auto* hit = std::find_if(std::begin(values), std::end(values), [&](const QString(&v)[2]) { return v[0] == key; });
        // Each name in the template needs its row in values. The assertion catches a misspelt one
        // during development; Qt leaves it out of builds with QT_NO_DEBUG, and the next line
        // relies on a hit.
        Q_ASSERT(hit != std::end(values));
        doc += (*hit)[1];
        i = close + 1;
    }

    // Every character is ASCII by now, so the bytes are the same in the iso-8859-1 the declaration
    // names. No byte-order mark: it would announce UTF-8 against the declaration, which XML
    // readers (our own among them) refuse.
    QByteArray out;
    // Splitting at the line feeds and adding CR LF gives the last line an ending too. A line feed
    // within the station name cannot split a line, because it is a numeric reference by now.
    const QStringList lines = doc.split(u'\n');
    for (const QString& line : lines) {
        out += line.toLatin1();
        out += "\r\n";
    }
    return out;
}

void Write_GSDML_File(const QString& path, const ProfinetParam& param) {
    QString error;
    // The document is complete in memory before the target is touched.
    if (!plat::atomicWrite(path, Build_GSDML(param), &error))
        throw plat::Error(QStringLiteral("Error! The file %1 could not be written: %2").arg(path, error));
}

// Reads the parameter file afresh and shows nothing itself: the caller gets a plat::Error from the
// reading as well as from the writing.
void Write_GSDML_File(const QString& path) { Write_GSDML_File(path, Read_Profinet_Param()); }

std::optional<ProfinetParam> Read_Profinet_Param_Reported() {
    std::optional<ProfinetParam> param;
    // param is assigned only when the reading has run to its end. If it throws, the guard deals
    // with the error and the caller gets an empty optional, its sign to stop.
    plat::guarded([&] { param = Read_Profinet_Param(); });
    return param;
}

void Save_GSDML_File(const QString& fileName, const ProfinetParam& param) {
    plat::guarded([&] {
        // The name is the one composed by the name dialog: only the folder is asked for, and the
        // dialog says which file goes there.
        const std::optional<QString> folder =
            plat::dialogs().chooseFolder(QStringLiteral("Folder for \"%1\"").arg(fileName), g_ProjectPath, fileName);
        // Leaves the lambda, and with it the whole step: a cancelled dialog writes nothing and is
        // not an error.
        if (!folder) return;
        const QString path = *folder + u'/' + fileName;
        // The question comes only when the file exists, and any answer but Yes keeps the old one.
        if (plat::fileExists(path) && plat::dialogs().questionYesNo(Text_Table.value(kTextOverwrite)) != plat::Answer::Yes)
            return;
        // Uses the values handed in and does not read again, so a change to the parameter file
        // while the dialogs are open has no effect on this document.
        Write_GSDML_File(path, param);
    });
}

void Save_GSDML_File(const QString& fileName) {
    // Read first: an unreadable "ParGen.xml" is reported before the folder is asked for.
    if (const std::optional<ProfinetParam> param = Read_Profinet_Param_Reported()) Save_GSDML_File(fileName, *param);
}
