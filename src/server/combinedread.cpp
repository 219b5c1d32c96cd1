#include "combinedread_p.h"

#include <outside/pressreads.h>

namespace CombinedRead {

namespace {

// Read k's own rows out of the combined answer; `first` is its HIT column.
Qub_movrela::QueryRows rowsOf(const Qub_movrela::QueryRows &combined, int kind, int first, const QStringList &columns)
{
    Qub_movrela::QueryRows answer;
    answer.columns = columns;
    const int width = int(columns.size());
    for (int c = 0; c < width; ++c)
        answer.types.append(combined.types.value(first + 1 + c));
    for (const QList<QVariant> &row : combined.rows) {
        if (row.value(0).toInt() == kind && !row.value(first).isNull())
            answer.rows.append(row.mid(first + 1, width));
    }
    return answer;
}

} // namespace

Variant keepForPress(const Statement &combined, const std::function<Request()> &request)
{
    if (!PressReads::open())
        return Variant();
    ServerCall call;
    DatabaseKind kind = DatabaseKind::PostgreSql;
    if (!call.baseKind(&kind))
        return Variant::failure(call.lastErrorText(), call.lastError().kind());
    // A round trip to the till's own file saves nothing worth the combined statement's work.
    if (kind == DatabaseKind::SQLite)
        return Variant();
    const Request asked = request();
    Qub_movrela::QueryRows rows;
    if (!call.rows(combined, asked.params, &rows))
        return Variant::failure(call.lastErrorText(), call.lastError().kind());
    int first = 1; // after KIND
    for (int k = 0; k < asked.reads.size(); ++k) {
        const Read &read = asked.reads.at(k);
        PressReads::keep(read.statement, read.params, rowsOf(rows, k + 1, first, read.columns));
        first += 1 + int(read.columns.size());
    }
    return Variant();
}

} // namespace CombinedRead
