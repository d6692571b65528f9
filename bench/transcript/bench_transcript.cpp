// The cost of one chat line, from markup to the line on screen, as the transcript grows.

#include "markup.h"
#include "rtfview.h"
#include "transcript.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

using murmelo::markup::CodeMarkChar;

// Chat lines as peers send them: bold name in its colour, then 40 to 80 characters of text.
class LineMaker
{
public:
    QString next()
    {
        static const char *const names[] = {"guest7", "Wren", "marta_k", "Olu", "anneke"};
        static const char *const nameColours[] = {"FF0000", "0000FF", "008000", "800080", "C06000"};
        static const char *const textColours[] = {"000000", "000080", "404040", "000000", "602000"};
        static const char *const words[] = {
            "see", "you",   "at",  "9",     "the", "build", "is",      "green", "again,",
            "who", "broke", "it?", "lunch", "in",  "10",    "minutes", "ok",    "thanks!"};
        const int user = m_random.bounded(5);
        const QString mark(CodeMarkChar);
        QString line = mark + "<" + mark + "B" + mark + "C" + nameColours[user] + names[user] +
                       mark + "b: " + mark + "C" + textColours[user];
        const int length = 40 + m_random.bounded(41);
        QString text;
        while (text.size() < length)
            text += QString::fromLatin1(words[m_random.bounded(18)]) + u' ';
        line += text.left(length);
        return line;
    }

private:
    QRandomGenerator m_random{20240601};
};

void BM_AppendChat(benchmark::State &state)
{
    murmelo::transcript::Transcript transcript;
    murmelo::platform::RtfView view;
    QObject::connect(&view, &murmelo::platform::RtfView::Change, &view,
                     [&view] { view.setSelStart(int(view.textLength())); });
    auto append = [&](const QString &line) {
        const auto added = transcript.AppendChat(line);
        view.appendRtf(added.colours, added.fragment);
    };
    view.widget()->resize(640, 400);
    view.widget()->show();

    LineMaker lines;
    for (int64_t i = 0; i < state.range(0); ++i)
        append(lines.next());
    QCoreApplication::processEvents();

    for (auto _ : state) {
        append(lines.next());
        // Layout and painting happen here, as they would between two datagrams.
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["lines_before"] = double(state.range(0));
}

BENCHMARK(BM_AppendChat)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Iterations(500)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
