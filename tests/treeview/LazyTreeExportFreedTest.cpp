// A handler of any event an export calls may free the tree (the program closes the window holding
// it): the export then ends without reading the freed tree.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <unistd.h>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "treeview/LazyTrees.ClipBoard.h"
#include "treeview/LazyTrees.h"
#include "tests/support/DeathTestStyle.h"

using enum TVSTTextSourceType;
using enum TLTExportType;

namespace {

// A heap string tree with three top-level nodes, one child each, and two columns.
TLazyStringTree* MakeTree() {
    auto* t = new TLazyStringTree();
    for (int i = 0; i < 2; ++i) {
        TLazyTreeColumn* c = t->Header().Columns().Add();
        c->SetText(QString(QChar(u'A' + i)));
        c->SetWidth(80);
    }
    t->OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex c, TVSTTextType, QString& s) {
        s = QStringLiteral("n%1c%2").arg(n->Index).arg(c);
    };
    for (int i = 0; i < 3; ++i) t->AddChild(t->AddChild(nullptr));
    t->Header().SetOptions(t->Header().Options() + TLTHeaderOption::hoVisible);
    return t;
}

struct FreeCase {
    const char* name;
    // Sets the handler that frees the tree (through kill) on its first call.
    std::function<void(TLazyStringTree&, std::function<void()>)> arm;
};

const FreeCase kFreeCases[] = {
    {"BeforeNodeExport",
     [](auto& t, auto kill) {
         t.OnBeforeNodeExport = [kill](auto&&...) {
             kill();
             return true;
         };
     }},
    {"AfterNodeExport",
     [](auto& t, auto kill) {
         t.OnAfterNodeExport = [kill](auto&&...) {
             kill();
             return true;
         };
     }},
    {"NodeExport",
     [](auto& t, auto kill) {
         t.OnNodeExport = [kill](auto&&...) {
             kill();
             return true;
         };
     }},
    {"BeforeTreeExport", [](auto& t, auto kill) { t.OnBeforeTreeExport = [kill](auto&&...) { kill(); }; }},
    {"AfterTreeExport", [](auto& t, auto kill) { t.OnAfterTreeExport = [kill](auto&&...) { kill(); }; }},
    {"BeforeHeaderExport", [](auto& t, auto kill) { t.OnBeforeHeaderExport = [kill](auto&&...) { kill(); }; }},
    {"AfterHeaderExport", [](auto& t, auto kill) { t.OnAfterHeaderExport = [kill](auto&&...) { kill(); }; }},
    {"ColumnExport", [](auto& t, auto kill) { t.OnColumnExport = [kill](auto&&...) { kill(); }; }},
    {"AfterColumnExport", [](auto& t, auto kill) { t.OnAfterColumnExport = [kill](auto&&...) { kill(); }; }},
    {"PaintText", [](auto& t, auto kill) { t.OnPaintText = [kill](auto&&...) { kill(); }; }},
    {"BeforeColumnExport", [](auto& t, auto kill) { t.OnBeforeColumnExport = [kill](auto&&...) { kill(); }; }},
    {"GetText",
     [](auto& t, auto kill) {
         auto text = t.OnGetText;
         t.OnGetText = [kill, text](TCustomLazyStringTree* s, PLazyNode n, TColumnIndex c, TVSTTextType y,
                                    QString& out) {
             text(s, n, c, y, out);
             kill();
         };
     }},
};

enum class Format { Html, Rtf, Text, Custom, CsvFile };

void RunExport(Format f, TLazyStringTree* t) {
    switch (f) {
    case Format::Html: (void)t->ContentToHTML(tstAll); break;
    case Format::Rtf: (void)t->ContentToRTF(tstAll); break;
    case Format::Text: (void)t->ContentToText(tstAll, QStringLiteral(",")); break;
    case Format::Custom: t->ContentToCustom(tstAll); break;
    case Format::CsvFile: {
        const QString path = QDir::temp().filePath(QStringLiteral("export-freed-%1.csv").arg(getpid()));
        // Nothing is written from a tree that went while its texts were asked for.
        if (t->SaveToCSVFile(path, true)) std::_Exit(5);
        if (QFile::exists(path)) std::_Exit(6);
        break;
    }
    }
}

// Runs in a child process (a use of the freed tree aborts it under the sanitizer; _Exit skips the
// leak check of what the test process keeps): exits 0 when the
// export returned after its handler freed the tree.
void ExportWhileAHandlerFreesTheTree(const FreeCase& c, Format f) {
    TLazyStringTree* t = MakeTree();
    int runs = 0;
    c.arm(*t, [&runs, t] {
        if (runs++ == 0) delete t;
    });
    if (f == Format::Custom && !t->OnNodeExport) t->OnNodeExport = [](auto&&...) { return true; };
    RunExport(f, t);
    std::_Exit(runs == 1 ? 0 : 3);
}

// The exports that fire each handler: the text exports fire no export event and paint nothing, the
// custom export asks for no text and paints nothing, only it has the tree and node events of its own,
// and the document exports call the header's events only.
struct FreeRun {
    const FreeCase* handler;
    Format format;
};
bool Fires(const std::string& h, Format f) {
    const bool text = f == Format::Text || f == Format::CsvFile;
    if (h == "GetText") return f != Format::Custom;
    if (text) return false;
    if (h == "PaintText") return f == Format::Html || f == Format::Rtf;
    if (h == "NodeExport" || h == "BeforeTreeExport" || h == "AfterTreeExport" || h == "ColumnExport")
        return f == Format::Custom;
    return true;
}
std::vector<FreeRun> FreeRuns() {
    std::vector<FreeRun> runs;
    for (const FreeCase& c : kFreeCases)
        for (Format f : {Format::Html, Format::Rtf, Format::Text, Format::Custom, Format::CsvFile})
            if (Fires(c.name, f)) runs.push_back({&c, f});
    return runs;
}
void PrintTo(const FreeRun& r, std::ostream* os) {
    static const char* const names[] = {"Html", "Rtf", "Text", "Custom", "CsvFile"};
    *os << r.handler->name << " in " << names[int(r.format)];
}
std::string RunName(const testing::TestParamInfo<FreeRun>& info) {
    static const char* const names[] = {"Html", "Rtf", "Text", "Custom", "CsvFile"};
    return std::string(info.param.handler->name) + "_" + names[int(info.param.format)];
}

class LazyTreeExportFreesTree : public testing::TestWithParam<FreeRun> {};

// A handler of an export event may free the tree (the program's own code: closing the window that
// holds it); the export then ends without reading the freed tree again.
TEST_P(LazyTreeExportFreesTree, TheExportEndsWithoutTouchingTheFreedTree) {
    testing_support::forkDeathTestsWhenAlone();
    const FreeRun& r = GetParam();
    EXPECT_EXIT(ExportWhileAHandlerFreesTheTree(*r.handler, r.format), testing::ExitedWithCode(0), "");
}

// The same runs with a handler that frees nothing exit cleanly: the child's harness is sound.
TEST(LazyTreeExportFreesTreeHarness, AHandlerThatFreesNothingExitsCleanly) {
    testing_support::forkDeathTestsWhenAlone();
    const FreeCase keep{"Keep", [](auto& t, auto kill) {
                            t.OnBeforeNodeExport = [kill](auto&&...) {
                                return true;
                            };
                            (void)kill;
                        }};
    EXPECT_EXIT(
        {
            TLazyStringTree* t = MakeTree();
            keep.arm(*t, [] {});
            (void)t->ContentToHTML(tstAll);
            delete t;
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Handlers, LazyTreeExportFreesTree, testing::ValuesIn(FreeRuns()), RunName);

// The walk of an export initialises the nodes it steps to (and the HTML document measures them): the
// initialisation and the measuring handlers are the program's code too and may free the tree.
struct WalkExport {
    const char* name;
    // Runs the export; answers whether it gave nothing (what a freed tree gives).
    std::function<bool(TLazyStringTree&)> run;
};

const WalkExport kWalkExports[] = {
    {"Html", [](TLazyStringTree& t) { return t.ContentToHTML(tstAll).isEmpty(); }},
    {"Rtf", [](TLazyStringTree& t) { return t.ContentToRTF(tstAll).isEmpty(); }},
    {"Text", [](TLazyStringTree& t) { return t.ContentToText(tstAll, QStringLiteral(",")).isEmpty(); }},
    {"Custom",
     [](TLazyStringTree& t) {
         t.ContentToCustom(tstAll);
         return true;
     }},
    {"CsvFile",
     [](TLazyStringTree& t) {
         const QString path = QDir::temp().filePath(QStringLiteral("export-walk-freed-%1.csv").arg(getpid()));
         QFile::remove(path);
         const bool saved = t.SaveToCSVFile(path, true);
         const bool written = QFile::exists(path);
         QFile::remove(path);
         return !saved && !written;
     }},
    {"ClipboardText", [](TLazyStringTree& t) { return t.ContentToClipboard(lazytree::CF_TEXT, tstAll).isEmpty(); }},
    {"ClipboardUnicode",
     [](TLazyStringTree& t) { return t.ContentToClipboard(lazytree::CF_UNICODETEXT, tstAll).isEmpty(); }},
    {"ClipboardCsv",
     [](TLazyStringTree& t) {
         return t.ContentToClipboard(RegisterClipboardFormat(QStringLiteral("CSV")), tstAll).isEmpty();
     }},
    {"ClipboardRtf",
     [](TLazyStringTree& t) {
         return t.ContentToClipboard(RegisterClipboardFormat(QStringLiteral("Rich Text Format")), tstAll).isEmpty();
     }},
    {"ClipboardHtml",
     [](TLazyStringTree& t) {
         return t.ContentToClipboard(RegisterClipboardFormat(QStringLiteral("HTML Format")), tstAll).isEmpty();
     }},
};

enum class WalkHandler { Init, Measure };

// Three uninitialised top-level nodes with a child each; the handler counts its runs and frees the
// tree at the freeAt-th (0: never). Answers the number of runs.
int ExportFreeingAt(const WalkExport& x, WalkHandler h, int freeAt, bool& freed, bool& nothing) {
    auto* t = new TLazyStringTree();
    QPointer<TLazyStringTree> alive(t);
    for (int i = 0; i < 2; ++i) t->Header().Columns().Add()->SetText(QString(QChar(u'A' + i)));
    t->Header().SetOptions(t->Header().Options() + TLTHeaderOption::hoVisible);
    t->OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex c, TVSTTextType, QString& s) {
        s = QStringLiteral("n%1c%2").arg(n->Index).arg(c);
    };
    // Only the export's own runs count: making the nodes may initialise some already.
    bool exporting = false;
    int runs = 0;
    auto run = [&] {
        if (exporting && ++runs == freeAt) delete t;
    };
    t->OnInitNode = [&](TLazyTreeCore*, PLazyNode Parent, PLazyNode, TLazyNodeInitStates& s) {
        if (!Parent) s += TLazyNodeInitState::ivsHasChildren;
        if (h == WalkHandler::Init) run();
    };
    t->OnInitChildren = [&](TLazyTreeCore*, PLazyNode, uint32_t& count) {
        count = 1;
        if (h == WalkHandler::Init) run();
    };
    if (h == WalkHandler::Measure) {
        t->TreeOptions().SetMiscOptions(t->TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
        t->OnMeasureItem = [&](TLazyTreeCore*, TCanvas*, PLazyNode, int& height) {
            height = 20;
            run();
        };
    }
    t->SetRootNodeCount(3);
    exporting = true;
    nothing = x.run(*t);
    freed = alive.isNull();
    delete alive.data();
    return runs;
}

// Whichever initialisation or measuring frees the tree, the export stops there (no handler of the
// freed tree runs after it) and gives nothing.
TEST(LazyTreeExportWalkFreesTree, TheExportStopsAtTheHandlerThatFreedTheTree) {
    for (WalkHandler h : {WalkHandler::Init, WalkHandler::Measure}) {
        for (const WalkExport& x : kWalkExports) {
            // Only the HTML document measures its rows.
            if (h == WalkHandler::Measure && std::string(x.name) != "Html" && std::string(x.name) != "ClipboardHtml")
                continue;
            SCOPED_TRACE(std::string(x.name) + (h == WalkHandler::Init ? " init" : " measure"));
            bool freed = false, nothing = false;
            const int runs = ExportFreeingAt(x, h, 0, freed, nothing);
            ASSERT_FALSE(freed);
            // Each run of the export goes on past a node its handler reached.
            ASSERT_GE(runs, 2);
            for (int freeAt = 1; freeAt <= runs; ++freeAt) {
                SCOPED_TRACE(freeAt);
                EXPECT_EQ(ExportFreeingAt(x, h, freeAt, freed, nothing), freeAt);
                EXPECT_TRUE(freed);
                EXPECT_TRUE(nothing);
            }
        }
    }
}

}  // namespace
