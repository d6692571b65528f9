// The receive path of chat lines: loopback UDP -> endpoint -> split -> HandleDatagram ->
// AppendChat -> the real rich-text view (offscreen), against a plain UDP receiver on the same
// machine as the ceiling.
//
//   bench_receive [--benchmark_filter=...]
//
// Lines go out in bursts that fit the receiver's socket buffer; the clock runs from the first send
// to the last line handled. The counters report lines per second and lines lost.
#include "chatclient.h"
#include "codepage1252.h"
#include "fakehttpclient.h"
#include "markup.h"
#include "qtudpendpoint.h"
#include "rtfview.h"
#include "scriptedtoolkit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <benchmark/benchmark.h>

using namespace murmelo;

namespace {

// MURMELO_BENCH_LINES overrides the count, e.g. for a profile of a short run.
const int TotalLines = qEnvironmentVariableIsSet("MURMELO_BENCH_LINES")
                           ? qEnvironmentVariableIntValue("MURMELO_BENCH_LINES")
                           : 50000;
constexpr int Burst = 1000;

const QString SenderIP = QStringLiteral("127.0.0.10");
const QString ReceiverIP = QStringLiteral("127.0.0.11");
const QString RawReceiverIP = QStringLiteral("127.0.0.12");

QList<QByteArray> chatDatagrams(int count)
{
    const QStringList users = {"ann", "bob", "cy", "dee"};
    const QList<quint32> colors = {0x0000C0, 0x008000, 0xC00000, 0x404040};
    QList<QByteArray> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString &user = users.at(i % users.size());
        const QString text = QStringLiteral("line %1: the quick brown fox jumps over the lazy dog")
                                 .arg(i)
                                 .left(40 + i % 40);
        const QString body = markup::MarkCode(u'<') + markup::MarkCode(u'B') +
                             markup::ColorCode(colors.at(i % colors.size())) + user +
                             markup::MarkCode(u'b') + QStringLiteral(": ") +
                             markup::ColorCode(0x101010) + text;
        const QChar sep = markup::FieldSepChar;
        out.append(net::toWire(QStringLiteral("N") + sep + SenderIP + sep + user + sep + body));
    }
    return out;
}

/// Sends every datagram in bursts, each burst only once the receiver has taken the last one in.
template<typename Handled>
qint64 sendAll(QUdpSocket &sender, const QString &to, const QList<QByteArray> &datagrams,
               Handled handled)
{
    QElapsedTimer clock;
    clock.start();
    const QHostAddress destination(to);
    for (int start = 0; start < datagrams.size(); start += Burst) {
        const int end = std::min<int>(start + Burst, datagrams.size());
        for (int i = start; i < end; ++i)
            sender.writeDatagram(datagrams.at(i), destination, net::ChatPort);
        QElapsedTimer idle;
        idle.start();
        while (handled() < end && idle.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (handled() < end)
            break; // lost lines: the counters say how many
    }
    return clock.nsecsElapsed();
}

void BM_ReceivePipeline(benchmark::State &state)
{
    const QList<QByteArray> datagrams = chatDatagrams(TotalLines);
    for (auto _ : state) {
        net::QtUdpEndpoint endpoint;
        testing::FakeHttpClient http;
        platform::ScriptedToolkit toolkit;
        platform::RtfView view;
        chat::ChatClient client(endpoint, http, toolkit);
        // The transcript's way to the screen, as the main window takes it.
        QObject::connect(&client, &chat::ChatClient::transcriptAppended, &view,
                         [&view](const QString &colours, const QString &fragment) {
                             view.appendRtf(colours, fragment);
                         });
        QObject::connect(&view, &platform::RtfView::Change, &view,
                         [&view] { view.setSelStart(int(view.textLength())); });
        client.Main();
        client.connectAs(QStringLiteral("reader"), ReceiverIP, 0, 0);
        client.logIn();
        if (toolkit.ended()) {
            state.SkipWithError("cannot bind the receiver");
            return;
        }
        view.widget()->resize(640, 400);
        view.widget()->show();
        int lines = 0;
        QObject::connect(&endpoint, &net::UdpEndpoint::DataArrival, [&] { ++lines; });

        QUdpSocket sender;
        sender.bind(QHostAddress(SenderIP), net::ChatPort);
        const qint64 ns = sendAll(sender, ReceiverIP, datagrams, [&] { return lines; });
        state.SetIterationTime(double(ns) / 1e9);
        state.counters["lines_per_s"] = double(lines) / (double(ns) / 1e9);
        state.counters["lost"] = double(TotalLines - lines);
        state.counters["transcript_lines"] = double(view.document()->blockCount());
    }
}

void BM_RawUdpReceiver(benchmark::State &state)
{
    const QList<QByteArray> datagrams = chatDatagrams(TotalLines);
    for (auto _ : state) {
        QUdpSocket receiver;
        receiver.bind(QHostAddress(RawReceiverIP), net::ChatPort);
        receiver.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);
        int received = 0;
        QObject::connect(&receiver, &QUdpSocket::readyRead, [&] {
            while (receiver.hasPendingDatagrams()) {
                receiver.receiveDatagram();
                ++received;
            }
        });
        QUdpSocket sender;
        sender.bind(QHostAddress(SenderIP), net::ChatPort);
        const qint64 ns = sendAll(sender, RawReceiverIP, datagrams, [&] { return received; });
        state.SetIterationTime(double(ns) / 1e9);
        state.counters["lines_per_s"] = double(received) / (double(ns) / 1e9);
        state.counters["lost"] = double(TotalLines - received);
    }
}

BENCHMARK(BM_ReceivePipeline)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawUdpReceiver)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
