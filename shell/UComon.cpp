/*
 * Holds the path setup of the program and the open project, the parsers for text typed into
 * dialogs, the search for serial ports, and the start of helper programs. The paths are plain
 * globals: Set_App_Folders and Set_Files compute them from a base folder and must run again when
 * that folder changes. The parsers cut texts at separators with beforeFirst and afterFirst, and
 * treat a piece that is no number as out of range; their return conventions differ, so read each
 * one before using it. Get_COM_Port_List combines the names in /dev with what the kernel reports
 * about each device.
 */
#include "shell/UComon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "platform/FormatSettings.h"
#include "platform/IntConv.h"
#include "platform/Process.h"
#include "platform/UserDialogs.h"

// Pairs the address of each global path with its file name. A new project file needs an entry
// here, since Set_Files assigns just what this table lists.
const std::vector<ProjectFile>& projectFiles() {
    static const std::vector<ProjectFile> files = {
        {&g_ParGenFile, "ParGen.xml"},
        {&g_MQTTSetTopicFile, "MQTT_Set_Topic.xml"},
        {&g_MBusFile, "M_Bus.xml"},
        {&g_ModbusMSetAccessFile, "ModbusM_SetAccess.xml"},
        {&g_ModbusTCPMSetAccessFile, "ModbusTCPM_SetAccess.xml"},
        {&g_MQTTSetAccessFile, "MQTT_Set_Access.xml"},
        {&g_CANRecFramesFile, "CAN_Rec_Frames.xml"},
        {&g_CANSendFramesFile, "CAN_Send_Frames.xml"},
        {&g_SDOServerCANopenFile, "SDO_Server_CANopen.xml"},
        {&g_SDOClientCANopenFile, "SDO_Client_CANopen.xml"},
        {&g_PDOCANopenFile, "PDO_CANopen.xml"},
        {&g_DNETMNetFile, "DNETM_Net.xml"},
        {&g_DNETMDefOffFile, "DNETM_DefOff.xml"},
        {&g_J1939RecFramesFile, "J1939_Rec_Frames.xml"},
        {&g_J1939SendFramesFile, "J1939_Send_Frames.xml"},
        {&g_NMEARecFramesFile, "NMEA_Rec_Frames.xml"},
        {&g_NMEASendFramesFile, "NMEA_Send_Frames.xml"},
        {&g_DMXDefaultValuesFile, "DMX_Default_Values.xml"},
        {&g_KNXSetAccessFile, "KNX_SetAccess.xml"},
        {&g_SNMPTrapFile, "SNMP_Trap.xml"},
        {&g_SNMPManagerFile, "SNMP_Manager.xml"},
        {&g_BACnetSlaveSetAccessFile, "BACnet_Slave_SetAccess.xml"},
        {&g_DALIAccessFile, "DALI_Access.xml"},
        {&g_DALI2AccessFile, "DALI2_Access.xml"},
        {&g_BACnetMasterAccessFile, "BACnet_Master_Access.xml"},
    };
    return files;
}

// The paths are finished strings that do not follow g_ProjectPath, so call this after each change
// of it.
void Set_Files() {
    for (const ProjectFile& f : projectFiles()) *f.variable = g_ProjectPath + u'/' + QString::fromLatin1(f.fileName);
}

void Set_App_Folders(const QString& appPath) {
    g_AppPath = appPath;
    g_MasterPath = appPath + QStringLiteral("/MASTER");
    g_ProjectsRootPath = appPath + QStringLiteral("/PROJECTS");
    g_LanguagePath = appPath + QStringLiteral("/LANGUAGE");
}

// Returns how many of the names are filled in; the answer is fixed for this program.
int Get_Device_Protocols(QString& protocol1, QString& protocol2) {
    protocol1.clear();
    protocol2.clear();
    protocol1 = QStringLiteral("MQTT");
    protocol2 = QStringLiteral("PROFINET Slave");
    return 2;
}

int Get_Scan_Device_Code() { return 18; }
int Get_Scan_Form_Type() { return 0; }
int BACnet_No_Units() { return 95; }

// Strips code units up to U+0020 only, so a no-break space (U+00A0) stays. A text of nothing but
// blanks comes out empty.
QString TrimCtl(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= u' ') ++b;
    while (e > b && text[e - 1].unicode() <= u' ') --e;
    return text.mid(b, e - b);
}

namespace {

// Text before the first separator and after it; without one both are empty.
QString beforeFirst(const QString& s, QChar c) {
    // A missing separator gives an empty piece, not the whole text, so a caller that needs the
    // whole must test for the separator first.
    const qsizetype p = s.indexOf(c);
    return p < 0 ? QString() : s.left(p);
}
QString afterFirst(const QString& s, QChar c) {
    const qsizetype p = s.indexOf(c);
    return p < 0 ? QString() : s.mid(p + 1);
}

// The fallback has to lie outside lo to hi; otherwise a text that is no number would pass as
// valid.
bool inRange(const QString& s, int lo, int hi, int fallback = -1) {
    const int v = plat::strToIntDef(s, fallback);
    return v >= lo && v <= hi;
}

}  // namespace

bool Check_IP_Parts(const QString& text, QString& p1, QString& p2, QString& p3, QString& p4) {
    QString s = TrimCtl(text);
    if (!s.contains(u'.')) return false;
    p1 = TrimCtl(beforeFirst(s, u'.'));
    s = TrimCtl(afterFirst(s, u'.'));
    if (!s.contains(u'.')) return false;
    p2 = TrimCtl(beforeFirst(s, u'.'));
    s = TrimCtl(afterFirst(s, u'.'));
    if (!s.contains(u'.')) return false;
    p3 = TrimCtl(beforeFirst(s, u'.'));
    // The last part takes everything after the third point, so a fifth number makes it "4.5", say,
    // which is no whole number and fails.
    p4 = TrimCtl(afterFirst(s, u'.'));
    return inRange(p1, 0, 255, 1000) && inRange(p2, 0, 255, 1000) && inRange(p3, 0, 255, 1000) &&
           inRange(p4, 0, 255, 1000);
}

bool Split_IP_Address(const QString& text, uint8_t& b1, uint8_t& b2, uint8_t& b3, uint8_t& b4) {
    if (text.isEmpty()) return true;
    uint8_t* out[4] = {&b1, &b2, &b3, &b4};
    bool error = false;
    QString s = text;
    for (int i = 0; i < 4; ++i) {
        const QString part = (i == 3) ? s : beforeFirst(s, u'.');
        const int v = plat::strToIntDef(part, -1);
        if (v >= 0 && v <= 255) {
            *out[i] = static_cast<uint8_t>(v);
        } else {
            *out[i] = 0;
            error = true;
        }
        // Once the points run out the rest is kept for the last byte: "1.2" gives 1, 0, 0, 2 with
        // the error set.
        if (s.contains(u'.')) s = afterFirst(s, u'.');
    }
    return error;
}

// Returns true on success. The outputs are zeroed first and filled only after the last check, so a
// refused text leaves zeros and never half an address.
bool Split_IP_Port(const QString& text, uint8_t& b1, uint8_t& b2, uint8_t& b3, uint8_t& b4, uint16_t& port) {
    b1 = b2 = b3 = b4 = 0;
    port = 0;
    if (text.isEmpty() || !text.contains(u'.')) return false;
    int bytes[4];
    QString r = text;
    for (int i = 0; i < 3; ++i) {
        const QString part = TrimCtl(beforeFirst(r, u'.'));
        r = TrimCtl(afterFirst(r, u'.'));
        bytes[i] = plat::strToIntDef(part, -1);
        if (bytes[i] < 0 || bytes[i] > 255) return false;
        const QChar need = (i < 2) ? QChar(u'.') : QChar(u':');
        if (!r.contains(need)) return false;
    }
    bytes[3] = plat::strToIntDef(TrimCtl(beforeFirst(r, u':')), -1);
    // Everything after the first colon is the port, so a second colon makes it unreadable. Port 0
    // is accepted.
    const int p = plat::strToIntDef(TrimCtl(afterFirst(r, u':')), -1);
    if (bytes[3] < 0 || bytes[3] > 255 || p < 0 || p > 65535) return false;
    b1 = static_cast<uint8_t>(bytes[0]);
    b2 = static_cast<uint8_t>(bytes[1]);
    b3 = static_cast<uint8_t>(bytes[2]);
    b4 = static_cast<uint8_t>(bytes[3]);
    port = static_cast<uint16_t>(p);
    return true;
}

// Individual addresses are written with points, group addresses with slashes, and the other kind's
// separator is refused at once. Either may also be a plain number from 1 to 65535. Only the
// individual form with points looks at allowZero; a plain "0" is refused regardless.
int Check_KNX_Address(const QString& text, bool group, bool allowZero) {
    if (!group) {
        if (text.contains(u'/')) return 1;
        if (!text.contains(u'.')) return inRange(text, 1, 65535) ? 0 : 1;
        const QString a = TrimCtl(beforeFirst(text, u'.'));
        const QString r = TrimCtl(afterFirst(text, u'.'));
        // An area and a line only ("1.2") leaves B and C empty: they fail their ranges.
        const QString b = TrimCtl(beforeFirst(r, u'.'));
        const QString c = TrimCtl(afterFirst(r, u'.'));
        if (c.contains(u'.')) return 1;
        const int va = plat::strToIntDef(a, -1), vb = plat::strToIntDef(b, -1), vc = plat::strToIntDef(c, -1);
        // The three parts take 4, 4 and 8 bits of a 16-bit address, so the highest, 15.15.255, is
        // the same as 65535.
        if (va < 0 || va > 15 || vb < 0 || vb > 15 || vc < 0 || vc > 255) return 1;
        if (!allowZero && va == 0 && vb == 0 && vc == 0) return 1;
        return 0;
    }
    if (text.contains(u'.')) return 1;
    if (!text.contains(u'/')) return inRange(text, 1, 65535) ? 0 : 1;
    const QString a = TrimCtl(beforeFirst(text, u'/'));
    const QString r = TrimCtl(afterFirst(text, u'/'));
    const int va = plat::strToIntDef(a, -1);
    // One slash means the two-level form of 5 and 11 bits, hence 31 and 2047; the three-level form
    // below divides those 11 bits into 3 and 8, hence 7 and 255. The all-zero address is refused
    // in both.
    if (!r.contains(u'/')) {
        const int vr = plat::strToIntDef(r, -1);
        return (va >= 0 && va <= 31 && vr >= 0 && vr <= 2047 && !(va == 0 && vr == 0)) ? 0 : 1;
    }
    const QString b = TrimCtl(beforeFirst(r, u'/'));
    const QString c = TrimCtl(afterFirst(r, u'/'));
    if (c.contains(u'/')) return 1;
    const int vb = plat::strToIntDef(b, -1), vc = plat::strToIntDef(c, -1);
    return (va >= 0 && va <= 31 && vb >= 0 && vb <= 7 && vc >= 0 && vc <= 255 && !(va == 0 && vb == 0 && vc == 0))
               ? 0
               : 1;
}

bool Check_No_Point(const QString& text) { return !text.contains(u'.'); }

// Returns 0 for a valid identifier, otherwise the number of the first test that failed, so the
// order of the tests decides which error the user is told. An empty text passes the early tests
// and ends as 6, its single part being no number.
int Check_OID(const QString& text) {
    if (text.size() > 61) return 1;
    for (QChar c : text)
        if (c != u'.' && !(c >= u'0' && c <= u'9')) return 2;
    if (text.startsWith(u'.')) return 3;
    if (text.endsWith(u'.')) return 4;
    if (text.contains(QStringLiteral(".."))) return 5;
    for (const QString& part : text.split(u'.')) {
        // Read as 64 bits because a part may use the full unsigned 32-bit range: 4294967295 passes
        // and 4294967296 gives 6.
        const int64_t v = plat::strToInt64Def(TrimCtl(part), -1);
        if (v < 0 || v > 4294967295LL) return 6;
    }
    return 0;
}

// Returns 0 when valid, 1 when longer than 15 characters, 2 when too short and 3 for anything but
// ASCII letters and digits. With allowShort only an empty text is too short: "abc" passes with it
// and gives 2 without.
int Check_SNMP_User_Password(const QString& text, bool allowShort) {
    if (text.size() > 15) return 1;
    if ((allowShort && text.isEmpty()) || (!allowShort && text.size() < 8)) return 2;
    for (QChar c : text) {
        const bool ok = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        if (!ok) return 3;
    }
    return 0;
}

// Case and outer blanks do not matter, but the words must be parted by exactly one blank. An empty
// text gives -1, and any other unknown text gives 0.
int Get_SNMP_Security_Level(const QString& text) {
    const QString u = TrimCtl(text.toUpper());
    if (u == QLatin1String("AUTH NOPRIV")) return 1;
    if (u == QLatin1String("AUTH PRIV")) return 3;
    if (u.isEmpty()) return -1;
    return 0;
}

QChar Get_Decimal_Separator() {
    const QChar c = plat::formatSettings().decimalSeparator;
    // A separator that is neither comma nor point is replaced by a comma, so callers have two
    // cases to handle.
    return (c == u',' || c == u'.') ? c : QChar(u',');
}

bool Str_To_Float_Sep(const QString& text, QChar separator, float& value) {
    QString t = text;
    // Commas and points are both brought to the wanted separator, so "1,5" with a point becomes
    // "1.5". Any separator other than a point is treated as a comma.
    if (separator == u'.')
        t.replace(u',', u'.');
    else
        t.replace(u'.', u',');
    const auto v = plat::textToFloat(t, plat::formatSettings().decimalSeparator);
    // A number beyond single precision has no value to give: the conversion fails like any other.
    if (!v || !std::isfinite(*v) || std::fabs(*v) > std::numeric_limits<float>::max()) {
        // A failed conversion still sets the value, to 1, so the result alone does not tell a
        // typed 1 from an error; check the return value.
        value = 1.0f;
        return false;
    }
    value = static_cast<float>(*v);
    return true;
}

bool Serial_Port_Reported(const QString& sysTtyEntry) {
    if (!QFileInfo::exists(sysTtyEntry + QStringLiteral("/device"))) return false;
    // A serial-core port without a UART behind it reports the type 0 ("unknown").
    QFile type(sysTtyEntry + QStringLiteral("/type"));
    // Without a readable type file there is no UART type to judge by, and the device link found
    // above is enough.
    if (!type.open(QIODevice::ReadOnly)) return true;
    return type.readAll().trimmed() != "0";
}

bool Serial_Port_Present(int openError, const QString& sysTtyEntry) {
    // A busy port exists, it is merely in use. Being denied access proves nothing, so the kernel's
    // folder decides then; other errors count as no port.
    if (openError == 0 || openError == EBUSY) return true;
    if (openError != EACCES) return false;
    return Serial_Port_Reported(sysTtyEntry);
}

QString Tty_Driver_Kind(const QString& drivers, unsigned major, unsigned minor) {
    for (const QString& line : drivers.split(u'\n')) {
        // name, node, major, minors ("64" or "64-111"), kind; the name and node hold no blanks.
        const QStringList f = line.simplified().split(u' ');
        // Also skips the empty piece after the table's last line break.
        if (f.size() < 5) continue;
        bool ok = false;
        // A text that is no number converts to 0, so without the check of ok it would match major
        // 0.
        if (f[2].toUInt(&ok) != major || !ok) continue;
        const QStringList range = f[3].split(u'-');
        // okLast starts as true because a single minor has no second number to read. "64-111"
        // covers minor 70, while "64" covers 64 alone.
        bool okFirst = false, okLast = true;
        const unsigned first = range[0].toUInt(&okFirst);
        const unsigned last = range.size() == 2 ? range[1].toUInt(&okLast) : first;
        if (range.size() > 2 || !okFirst || !okLast || minor < first || minor > last) continue;
        return f[4];
    }
    return {};
}

namespace {

// Whether the device at `path` is a serial port there to be used, asked without opening it where
// the kernel tells: an open raises the modem lines of a real port.
bool isSerialPort(const QString& path, const QString& name, const QString& drivers) {
    // stat follows links, so a link to a port is judged by the device it leads to, and the numbers
    // read below are that device's.
    const QByteArray p8 = path.toLocal8Bit();
    struct stat st {};
    // A plain file left at a port's name, a folder or a link to nothing is no port.
    if (::stat(p8.constData(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    if (!drivers.isEmpty()) {
        const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
        const QString kind = Tty_Driver_Kind(drivers, maj, min);
        // A pseudo-terminal stands in for a port (its node is there only while it is held).
        if (kind == QLatin1String("pty:slave")) return true;
        // Looked up by device number and not by name, so the kernel's entry is found through a
        // link too.
        return kind == QLatin1String("serial") &&
               Serial_Port_Reported(QStringLiteral("/sys/dev/char/%1:%2").arg(maj).arg(min));
    }
    // No table of drivers to read: ask the device itself, read-only.
    const int fd = ::open(p8.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    // A failed open may still mean a port that is there, so the error code goes on to be judged.
    if (fd < 0) return Serial_Port_Present(errno, QStringLiteral("/sys/class/tty/") + name);
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal;
}

}  // namespace

QStringList Get_COM_Port_List() {
    struct Found {
        int family;
        int number;
        QString path;
    };
    // The position in this list is the first sort key, so built-in ports come before USB adapters
    // and those before ttyACM devices. The loop below counts to 3 and must change with the list.
    static const char* const families[] = {"ttyS", "ttyUSB", "ttyACM"};
    QString drivers;
    QFile table(QStringLiteral("/proc/tty/drivers"));
    if (table.open(QIODevice::ReadOnly)) drivers = QString::fromLatin1(table.readAll());
    std::vector<Found> found;
    // QDir lists device nodes only when System is asked for; Files alone would leave the ports
    // out.
    const QStringList devices = QDir(QStringLiteral("/dev")).entryList(QDir::System | QDir::Files);
    for (const QString& name : devices) {
        for (int f = 0; f < 3; ++f) {
            const QString prefix = QString::fromLatin1(families[f]);
            if (!name.startsWith(prefix)) continue;
            bool ok = false;
            // The rest of the name has to be a number, which drops a bare "ttyS" and names with
            // other endings.
            const int n = name.mid(prefix.size()).toInt(&ok);
            if (!ok || n < 0) continue;
            const QString path = QStringLiteral("/dev/") + name;
            if (isSerialPort(path, name, drivers)) found.push_back({f, n, path});
        }
    }
    // Sorted by number and not by text, so ttyUSB2 comes before ttyUSB10.
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.family != b.family ? a.family < b.family : a.number < b.number; });
    QStringList out;
    for (const Found& f : found) out << f.path;
    return out;
}

// Blocks the calling thread until the program ends or the cap is reached. A program that ends in
// time gives no message, whatever its exit code.
void Start_Program(const QString& NomeSW, const QString& Parameter, int tipo) {
    Q_UNUSED(tipo);  // the show state of a window has no meaning for the programs started here
    // The parameter goes over as a single argument, blanks included; it is not split into several.
    const QStringList args = Parameter.isEmpty() ? QStringList() : QStringList{Parameter};
    const plat::StartResult r = plat::startAndWait(NomeSW, args, g_StartProgramCapMs,
                                                   g_StartProgramClock ? *g_StartProgramClock : plat::blockingClock());
    // The cap is in milliseconds and shown in seconds; dividing by 1000.0 keeps fractions, so
    // 150000 reads 150 and 1500 reads 1.5.
    if (r.outcome == plat::StartOutcome::NotStarted)
        plat::dialogs().error(QStringLiteral("The program \"%1\" could not be started: %2.").arg(NomeSW, r.error));
    else if (r.outcome == plat::StartOutcome::StillRunning)
        plat::dialogs().warning(QStringLiteral("The program \"%1\" is still running after %2 seconds; the "
                                               "configurator no longer waits for it.")
                                    .arg(NomeSW)
                                    .arg(g_StartProgramCapMs / 1000.0));
}
