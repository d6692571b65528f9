// An answer of the IP cache, read by its frame, and the roster reconciled with it.
#include "cacheprotocol.h"
#include "codepage1252.h"
#include "roster.h"

#include <cstdint>
#include <cstdlib>

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString body =
        net::fromWire(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const chat::CacheAnswer answer = chat::readCacheAnswer(body.left(chat::CacheAnswerChunk));
    if (answer.status != chat::CacheAnswer::Framed)
        return 0;
    if (!body.contains(answer.addressList))
        std::abort();
    chat::Roster roster;
    roster.AddOrUpdateNode(QStringLiteral("10.0.0.1"), QStringLiteral("ann"));
    roster.ReconcileWithCache(answer.addressList);
    for (int i = 0; i <= roster.upperIndex(); ++i) {
        if (roster.Nodes(i).IP.isEmpty() || roster.FindNode(roster.Nodes(i).IP) != i)
            std::abort();
    }
    return 0;
}
