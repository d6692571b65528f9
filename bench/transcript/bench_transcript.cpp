// The cost of one chat line, from markup to the line on screen, as the transcript grows, and the
// memory the transcript and its view hold per character of chat text.

#include "markup.h"
#include "rtfview.h"
#include "transcript.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

namespace {

using murmelo::markup::CodeMarkChar;

// Chat lines as peers send them: bold name in its colour, then text in the text colour. By
// default the line starts a new paragraph and carries 40 to 80 characters of text.
class LineMaker
{
public:
    struct Options
    {
        bool newLine = true;
        // The visible length of the whole line, name and ": " included; 0 for 40 to 80
        // characters of text after the name.
        int visibleLength = 0;
    };

    LineMaker() = default;
    explicit LineMaker(Options options) : m_options(options) {}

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
        QString line = m_options.newLine ? mark + "<" : QString();
        line += mark + "B" + mark + "C" + nameColours[user] + names[user] + mark + "b: " + mark +
                "C" + textColours[user];
        const int length = m_options.visibleLength > 0
                               ? m_options.visibleLength - int(qstrlen(names[user])) - 2
                               : 40 + m_random.bounded(41);
        QString text;
        while (text.size() < length)
            text += QString::fromLatin1(words[m_random.bounded(18)]) + u' ';
        line += text.left(length);
        return line;
    }

private:
    Options m_options;
    QRandomGenerator m_random{20240601};
};

// A transcript shown in a view of a usual size, as the main window has it.
struct Chat
{
    murmelo::transcript::Transcript transcript;
    murmelo::platform::RtfView view;

    Chat()
    {
        QObject::connect(&view, &murmelo::platform::RtfView::Change, &view,
                         [this] { view.setSelStart(int(view.textLength())); });
        view.widget()->resize(640, 400);
        view.widget()->show();
    }

    void append(const QString &line)
    {
        const auto added = transcript.AppendChat(line);
        view.appendRtf(added.colours, added.fragment);
    }
};

void appendLines(benchmark::State &state, LineMaker::Options options)
{
    Chat chat;
    LineMaker lines(options);
    for (int64_t i = 0; i < state.range(0); ++i)
        chat.append(lines.next());
    QCoreApplication::processEvents();

    chat.view.present();
    QCoreApplication::processEvents();

    for (auto _ : state) {
        chat.append(lines.next());
        // The line is laid out and painted as it is when lines come further apart than the view's
        // repaint delay, as chat lines do. The paint is made at once: the window system would
        // otherwise paint only once a few milliseconds have passed, which some sizes never reach.
        chat.view.present();
        chat.view.widget()->repaint();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["lines_before"] = double(state.range(0));
}

void BM_AppendChat(benchmark::State &state)
{
    appendLines(state, {});
}

// Lines that carry no new-line code, all joining one paragraph, as a peer may send them.
void BM_AppendChatOneParagraph(benchmark::State &state)
{
    appendLines(state, {.newLine = false});
}

// Lines already shown: 100 to 50,000; each size times 500 more lines, three times.
void transcriptSizes(benchmark::internal::Benchmark *b)
{
    b->Arg(100)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(50000)
        ->Iterations(500)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_AppendChat)->Apply(transcriptSizes);
BENCHMARK(BM_AppendChatOneParagraph)->Apply(transcriptSizes);

// Resident bytes, with the heap's free pages given back first so that only what is held counts.
double residentBytes()
{
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
}

// Resident memory per character of chat text after many lines, and what each part holds: the
// document on screen, the view's RTF (the one copy of the transcript's), and the rest. The
// second argument: 0 for lines that come in bursts, 1 for lines each laid out as it comes in.
void BM_MemoryPerChatCharacter(benchmark::State &state)
{
    const int64_t lineCount = state.range(0);
    constexpr int LineLength = 100;
    const double characters = double(lineCount) * LineLength;
    const bool eachShown = state.range(1) != 0;
    for (auto _ : state) {
        auto chat = std::make_unique<Chat>();
        QCoreApplication::processEvents();
        const double before = residentBytes();
        LineMaker lines({.visibleLength = LineLength});
        for (int64_t i = 0; i < lineCount; ++i) {
            chat->append(lines.next());
            // Each line laid out as it comes in; painted now and then.
            if (eachShown)
                chat->view.present();
            if (!eachShown || i % 100 == 0)
                QCoreApplication::processEvents();
        }
        chat->view.present();
        QCoreApplication::processEvents();
        if (chat->view.textLength() != lineCount * (LineLength + 1))
            state.SkipWithError("the view does not hold every line");

        const double full = residentBytes();
        chat->view.document()->clear();
        const double withoutDocument = residentBytes();
        chat->view.setText(QString());
        const double withoutViewRtf = residentBytes();
        chat.reset();

        state.counters["bytes_per_char"] = (full - before) / characters;
        state.counters["document"] = (full - withoutDocument) / characters;
        state.counters["view_rtf"] = (withoutDocument - withoutViewRtf) / characters;
        state.counters["rest"] = (withoutViewRtf - before) / characters;
    }
}

BENCHMARK(BM_MemoryPerChatCharacter)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
