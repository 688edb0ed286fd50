// A certificate goes into "bank2.bin" as a 0-terminated text of the length its header gives. A file
// the certificate rule cannot carry as such a text (a binary DER certificate picked instead of its
// PEM form) stops the build with a message rather than reach the device cut or re-encoded.
#include "gateway/USaveBincc.h"

#include "platform/XmlDoc.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace USaveBincc;

namespace {

QByteArray parGenWithCa(const char* name) {
    plat::XmlDocument doc;
    plat::XmlElement root = doc.createRoot(QStringLiteral("Par_Gen"));
    root.appendTextChild(QStringLiteral("TLS_Enable"), QStringLiteral("1"));
    root.appendTextChild(QStringLiteral("TLS_Client_CA_Certificate"), QString::fromLatin1(name));
    return doc.toBytes();
}

TEST(CertificateFile, ABinaryCertificateFileStopsTheBuild) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The start of a DER certificate: a SEQUENCE with a two-byte length, a 0 byte, a CR LF pair
    // and bytes that are no UTF-8.
    const QByteArray der("\x30\x82\x03\x0A\x00\x0D\x0A\x81\x9D\xFF\x02\x01\x02", 13);
    testing_support::writeAll(dir.path() + QStringLiteral("/ca.der"), der);
    BuildState s;
    QString error;
    const bool built = Build_Banks(s, BuildInput{parGenWithCa("ca.der"), std::nullopt, dir.path()}, &error);
    if (built) {
        // What the header says and what the device's string functions will read.
        const QByteArray& b = s.bank2Image;
        const auto rd32 = [&b](qsizetype at) {
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
            return v;
        };
        const qsizetype at = rd32(212) - kBank2Base;
        const uint32_t len = rd32(216);
        const qsizetype strlenAt = b.indexOf('\0', at) - at;
        ADD_FAILURE() << "built: the CA certificate's header length is " << len << " bytes, the device reads "
                      << strlenAt << " bytes up to the first 0, of a file of " << der.size() << " bytes";
    }
}

}  // namespace
