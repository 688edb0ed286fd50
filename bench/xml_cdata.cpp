// Reading a parameter file whose text alternates with CDATA sections, beside the same text without
// CDATA (one run of characters) and beside the parser alone on the CDATA document: the text pieces
// are joined at the cost of their length, so the three grow alike with the file.
#include "platform/LibXml.h"
#include "platform/XmlDoc.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// About `bytes` of text in pieces of 16 characters, every other one written as a CDATA section.
QByteArray document(qsizetype bytes, bool cdata) {
    QByteArray out("<Par_Gen><MQTT_Server_URL>broker</MQTT_Server_URL><MQTT_Will_Topic_Name>");
    for (int i = 0; out.size() < bytes; ++i) {
        const QByteArray piece = "piece-" + QByteArray::number(i).rightJustified(10, '0');
        out += cdata && i % 2 ? "<![CDATA[" + piece + "]]>" : piece;
    }
    return out + "</MQTT_Will_Topic_Name></Par_Gen><!--SW_VERSION = 1.003-->";
}

void load(benchmark::State& state, bool cdata) {
    const QByteArray bytes = document(state.range(0), cdata);
    for (auto _ : state) {
        plat::XmlDocument doc;
        if (!doc.loadBytes(bytes)) std::abort();
        benchmark::DoNotOptimize(doc.root());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_TextBetweenCdataSections(benchmark::State& state) { load(state, true); }
void BM_SameTextWithoutCdata(benchmark::State& state) { load(state, false); }

// The parser alone on the CDATA document: the floor of the reading that goes through it.
void BM_ParserAloneOnCdata(benchmark::State& state) {
    const QByteArray bytes = document(state.range(0), true);
    const plat::LibXmlApi* api = plat::libXml();
    if (!api) std::abort();
    for (auto _ : state) {
        xmlParserCtxtPtr ctxt = api->xmlNewParserCtxt();
        xmlDocPtr doc = api->xmlCtxtReadMemory(ctxt, bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!doc) std::abort();
        api->xmlFreeDoc(doc);
        api->xmlFreeParserCtxt(ctxt);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

constexpr int64_t kSizes[] = {64 << 10, 690 << 10, 1400 << 10};

void sizes(benchmark::internal::Benchmark* b) {
    for (int64_t s : kSizes) b->Arg(s);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_TextBetweenCdataSections)->Apply(sizes);
BENCHMARK(BM_SameTextWithoutCdata)->Apply(sizes);
BENCHMARK(BM_ParserAloneOnCdata)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
