#include "platform/HttpGet.h"
#include "platform/LazyLibrary.h"
#include "platform/Zip.h"
#include "tests/shell/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <link.h>
#include <unistd.h>

namespace {

// Whether a library whose file name starts with `stem` is mapped into this process.
bool mapped(const char* stem) {
    struct Find {
        const char* stem;
        bool found = false;
    } find{stem};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* f = static_cast<Find*>(data);
            const char* path = info->dlpi_name ? info->dlpi_name : "";
            const char* slash = std::strrchr(path, '/');
            const char* name = slash ? slash + 1 : path;
            if (std::strncmp(name, f->stem, std::strlen(f->stem)) == 0) f->found = true;
            return 0;
        },
        &find);
    return find.found;
}

// The roads that once made the loader map libzip and Qt's network module at every start, each in a
// process of its own (the test program run again for this test alone), so nothing earlier has
// mapped them: neither is there at start, libzip comes with the first archive, and an HTTP request
// needs no network module at all.
TEST(LazyLibraries, ZipComesWithTheFirstArchiveAndHttpNeedsNoNetworkModule) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (mapped("libzip.so") || mapped("libQt6Network.so")) _exit(1);
            plat::HttpGetOptions options;
            options.timeoutMs = 60000;
            const plat::HttpGetResult refused = plat::httpGet(
                QStringLiteral("http://127.0.0.1:%1/").arg(testing_support::LoopbackHttpServer::closedPort()), options);
            if (refused.ok || refused.error.isEmpty() || mapped("libQt6Network.so")) _exit(2);

            plat::ZipWriter writer;
            writer.add(QStringLiteral("a.txt"), QByteArray("hello, archive"), 6);
            writer.add(QStringLiteral("b.txt"), QByteArray(5000, 'b'), 0);
            QString error;
            const std::optional<QByteArray> bytes = writer.finish(&error);
            if (!bytes || !mapped("libzip.so")) _exit(3);
            plat::ZipReader reader;
            if (!reader.open(*bytes, &error) || reader.count() != 2) _exit(4);
            if (reader.read(QStringLiteral("a.txt"), &error) != QByteArray("hello, archive")) _exit(5);
            if (reader.read(QStringLiteral("b.txt"), &error) != QByteArray(5000, 'b')) _exit(6);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LazyLibraries, AMissingLibraryOrFunctionFailsEveryUseWithItsName) {
    struct Case {
        const char* soname;
        const char* function;
        bool ok;
        const char* named;  // in the error
        int lookups;        // the library's names are looked up once, and only when it opened
    } cases[] = {
        {"libconf-no-such-library.so.7", "strlen", false, "libconf-no-such-library.so.7", 0},
        {"libc.so.6", "conf_no_such_function", false, "conf_no_such_function", 1},
        {"libc.so.6", "strlen", true, "", 1},
    };
    for (const Case& c : cases) {
        plat::LazyLibrary library(c.soname);
        void* found = nullptr;
        int lookups = 0;
        const auto lookup = [&](plat::LazyLibrary& lib) {
            ++lookups;
            found = lib.symbol(c.function);
            return found != nullptr;
        };
        // The second use gets the first one's answer; the library is not tried again.
        for (int use = 0; use < 2; ++use) {
            QString error;
            EXPECT_EQ(library.open(lookup, &error), c.ok) << c.soname << " " << c.function;
            EXPECT_EQ(error.isEmpty(), c.ok) << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String(c.named))) << error.toStdString();
        }
        EXPECT_EQ(lookups, c.lookups) << c.soname;
        EXPECT_EQ(found != nullptr, c.ok);
    }
}

}  // namespace
