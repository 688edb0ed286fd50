// The configuration images of the largest project: 1,024 publications and 1,024 subscriptions with
// long templates, and three certificates. The build is measured beside reading and parsing the two
// project files alone (its floor), and with the two image files written.
#include "gateway/USaveBincc.h"

#include "platform/Files.h"
#include "platform/XmlDoc.h"
#include "shell/UComon.h"

#include "bench/support/BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>

namespace {

constexpr int kRows = 1024;

// Ends the program on a failed write, so that no benchmark measures an incomplete project.
void write(const QString& path, const QByteArray& data) {
    if (!plat::atomicWrite(path, data)) std::abort();
}

// Builds text with a PEM frame around filler: 26 lines of 64 equal letters, A to Z. With a label
// of 11 characters, as both labels used here have, the result is 1,744 bytes: 28 for the first
// line, 1,690 for the body and 26 for the last.
QByteArray certificate(const char* label) {
    QByteArray out = QByteArray("-----BEGIN ") + label + "-----\n";
    for (int i = 0; i < 26; ++i) out += QByteArray(64, char('A' + i % 26)) + '\n';
    return out + "-----END " + label + "-----\n";
}

// A project folder holding the largest files the dialogs can write.
class LargestProject {
public:
    // The order matters: the project path is set before Set_Files runs, and both come before
    // g_ParGenFile and g_MQTTSetTopicFile are used as save targets. The Certificates folder is
    // made before the three files go into it. Any failed write or save aborts.
    LargestProject() {
        if (!dir_.isValid()) std::abort();
        g_ProjectPath = dir_.path();
        Set_Files();
        QDir(dir_.path()).mkdir(QStringLiteral("bin"));
        QDir(dir_.path()).mkdir(QStringLiteral("Certificates"));
        write(dir_.path() + QStringLiteral("/Certificates/server.pem"), certificate("CERTIFICATE"));
        write(dir_.path() + QStringLiteral("/Certificates/client.pem"), certificate("CERTIFICATE"));
        write(dir_.path() + QStringLiteral("/Certificates/client.key"), certificate("PRIVATE KEY"));

        plat::XmlDocument par;
        plat::XmlElement root = par.createRoot(QStringLiteral("Par_Gen"));
        par.appendComment(QStringLiteral("SW_VERSION = 1.003"));
        // The certificate and key entries name the files written above, without their folder; a
        // name changed in one place must be changed in the other.
        const std::pair<const char*, const char*> params[] = {
            {"Eth_Conn_Device_Name", "gateway-hall-7"}, {"Eth_Conn_Enable_DNS", "1"},
            {"MQTT_Server_URL", "broker.plant.example"}, {"MQTT_Server_Port", "8883"},
            {"MQTT_Client_ID", "gw-hall-7"}, {"MQTT_Keep_Alive", "60"}, {"MQTT_WillFlag", "1"},
            {"MQTT_Will_Topic_Name", "plant/hall7/status"}, {"MQTT_Will_Message", "offline"},
            {"MQTT_Username", "gateway"}, {"MQTT_Password", "secret"}, {"TLS_Enable", "1"},
            {"TLS_En_Server_Auth", "1"}, {"TLS_Server_Auth_Certificate", "server.pem"},
            {"TLS_En_Client_Auth", "1"}, {"TLS_Client_Auth_Certificate", "client.pem"},
            {"TLS_Client_Auth_Key", "client.key"}, {"NTP_Server_URL", "ntp.plant.example"},
            {"PROFINET_NB_IN", "1438"}, {"PROFINET_NB_OUT", "1438"}, {"WiFi_Type", "1"}};
        for (const auto& [k, v] : params) root.appendTextChild(QString::fromLatin1(k), QString::fromLatin1(v));
        if (!par.save(g_ParGenFile)) std::abort();

        plat::XmlDocument topics;
        plat::XmlElement t = topics.createRoot(QStringLiteral("MQTT_Set_Topic"));
        topics.appendComment(QStringLiteral("SW_VERSION = 1.003"));
        plat::XmlElement pub = t.appendChild(QStringLiteral("MQTT_Publish"));
        for (int i = 0; i < kRows; ++i) {
            plat::XmlElement r = pub.appendChild(QStringLiteral("row"));
            r.setAttribute(QStringLiteral("Topic"), QStringLiteral("plant/hall7/line%1/measure").arg(i));
            r.setAttribute(QStringLiteral("Retained"), QStringLiteral("N"));
            r.setAttribute(QStringLiteral("QoS"), QStringLiteral("1"));
            r.setAttribute(QStringLiteral("DataType"), QStringLiteral("Float"));
            r.setAttribute(QStringLiteral("Dimension"), QStringLiteral("4"));
            // With 1,024 rows the remainder never wraps, so the positions run from 0 to 1023 and
            // no two publications share one.
            r.setAttribute(QStringLiteral("Position"), QString::number(i % 1400));
            // Only %1 is filled in here, with the row number; $TIMESTAMP$ and $VALUE$ stay in the
            // file as literal text. The row number keeps each template different from the others.
            r.setAttribute(QStringLiteral("Template"),
                           QStringLiteral("{\"line\":%1,\"ts\":\"$TIMESTAMP$\",\"value\":$VALUE$,\"unit\":\"kWh\","
                                          "\"quality\":\"good\",\"source\":\"profinet\"}")
                               .arg(i));
            r.setAttribute(QStringLiteral("OnChange"), QStringLiteral("Y"));
            r.setAttribute(QStringLiteral("OnCMD"), QStringLiteral("N"));
            r.setAttribute(QStringLiteral("OnTimer"), QStringLiteral("Y"));
            r.setAttribute(QStringLiteral("Time"), QStringLiteral("1000"));
            r.setAttribute(QStringLiteral("Mnemonic"), QStringLiteral("energy line %1").arg(i));
        }
        plat::XmlElement sub = t.appendChild(QStringLiteral("MQTT_Subscribe"));
        for (int i = 0; i < kRows; ++i) {
            plat::XmlElement r = sub.appendChild(QStringLiteral("row"));
            r.setAttribute(QStringLiteral("Topic"), QStringLiteral("plant/hall7/line%1/setpoint").arg(i));
            r.setAttribute(QStringLiteral("QoS"), QStringLiteral("1"));
            r.setAttribute(QStringLiteral("DataType"), QStringLiteral("Int"));
            r.setAttribute(QStringLiteral("Dimension"), QStringLiteral("2"));
            r.setAttribute(QStringLiteral("Position"), QString::number(i % 1400));
            // The two arg calls fill %1 first and then %2, the lowest marker left each time. Row 1
            // gives @I8.16@ and @I24.8@; row 699 gives @I5592.16@ and @I5608.8@, and row 700
            // starts again at @I0.16@.
            r.setAttribute(QStringLiteral("Template"),
                           QStringLiteral("{\"setpoint\":@I%1.16@,\"mode\":@I%2.8@,\"note\":\"operator setpoint\"}")
                               .arg(8 * (i % 700))
                               .arg(8 * (i % 700) + 16));
            r.setAttribute(QStringLiteral("Mnemonic"), QStringLiteral("setpoint line %1").arg(i));
        }
        t.appendChild(QStringLiteral("MQTT_Options")).appendTextChild(QStringLiteral("Option_Allow_CR_LF"), QStringLiteral("N"));
        if (!topics.save(g_MQTTSetTopicFile)) std::abort();
    }

private:
    // Owns the folder on disk and deletes it with its contents when destroyed, so the paths held
    // in the globals are good only as long as this object lives.
    QTemporaryDir dir_;
};

// The first call writes the project and later calls return the same one. Each benchmark calls it
// ahead of its loop, which keeps the writing out of the measured time and makes them all read the
// same files.
LargestProject& project() {
    static LargestProject p;
    return p;
}

// On Linux ru_maxrss is in KiB, so 51,200 is shown as 50 MiB. It is the highest value of the whole
// process so far and never falls: a benchmark also reports the peak left by those run before it.
void setPeakMemory(benchmark::State& state) {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["peak_rss_MiB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The floor: reading and parsing the two project files, nothing built.
void BM_ReadAndParseOnly(benchmark::State& state) {
    project();
    for (auto _ : state) {
        // Fresh documents in each iteration mean that both parsing and freeing the trees are
        // timed.
        plat::XmlDocument a, b;
        if (!a.load(g_ParGenFile) || !b.load(g_MQTTSetTopicFile)) std::abort();
        // Counting the publication rows uses the parsed tree, so the work has a visible result.
        benchmark::DoNotOptimize(b.root().child(QStringLiteral("MQTT_Publish")).childElements().size());
    }
}
BENCHMARK(BM_ReadAndParseOnly)->Unit(benchmark::kMillisecond);

// Create_Bin: both images in memory from the project files and certificates.
void BM_BuildImages(benchmark::State& state) {
    project();
    for (auto _ : state) {
        QString error;
        if (!USaveBincc::Create_Bin(&error)) std::abort();
        benchmark::DoNotOptimize(USaveBincc::Bank2_Image().size());
    }
    // Read after the loop, this is the size of the image left by the last build, and taking it
    // costs no measured time.
    state.counters["bank2_bytes"] = static_cast<double>(USaveBincc::Bank2_Image().size());
    setPeakMemory(state);
}
BENCHMARK(BM_BuildImages)->Unit(benchmark::kMillisecond);

// The whole step before the dialog: build, then both files written atomically (flushed to disk).
void BM_BuildAndSaveImages(benchmark::State& state) {
    project();
    for (auto _ : state) {
        QString error;
        // Save_Bin runs only when Create_Bin has succeeded, because the second half of the
        // condition is skipped otherwise; a failure of either one aborts.
        if (!USaveBincc::Create_Bin(&error) || !USaveBincc::Save_Bin(&error)) std::abort();
    }
    setPeakMemory(state);
}
BENCHMARK(BM_BuildAndSaveImages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The application object is made first and outlives the benchmark run. It takes argc by
    // reference and may remove the options Qt knows, so the benchmark runner sees what remains.
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
