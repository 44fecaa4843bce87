#include "hub/Database.h"

namespace korv::hub {
namespace {

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// libpq ends its messages with a newline; a log line does not want it.
std::string trimmed(const char* text)
{
    std::string out = text == nullptr ? std::string() : std::string(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

}  // namespace

std::variant<Connection, DbError> Connection::open(const std::string& conninfo)
{
    PGconn* raw = PQconnectdb(conninfo.c_str());
    if (raw == nullptr)
        return DbError{{}, "out of memory"};
    Connection c(raw);
    if (PQstatus(raw) != CONNECTION_OK)
        return DbError{{}, trimmed(PQerrorMessage(raw))};
    // A transaction left open by a loader cut off from the server ends
    // by itself, and with it the row locks a new connection waits for.
    if (auto failed = c.run("SET client_encoding = 'UTF8'; SET synchronous_commit = on; "
                            "SET idle_in_transaction_session_timeout = '60s'"))
        return *failed;
    return c;
}

DbError Connection::errorOf(const PGresult* result) const
{
    const char* state = result == nullptr ? nullptr : PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const char* text = result == nullptr ? nullptr : PQresultErrorMessage(result);
    DbError error{state == nullptr ? std::string() : state, trimmed(text)};
    if (error.text.empty())
        error.text = trimmed(PQerrorMessage(conn_.get()));
    return error;
}

std::optional<DbError> Connection::run(const std::string& sql)
{
    const Result result(PQexec(conn_.get(), sql.c_str()));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return std::nullopt;
    return errorOf(result.get());
}

namespace {

Result withParams(PGconn* conn, const std::string& sql, const Params& params)
{
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::optional<std::string>& p : params)
        values.push_back(p ? p->c_str() : nullptr);
    return Result(
        PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
}

}  // namespace

std::variant<long long, DbError> Connection::change(const std::string& sql, const Params& params)
{
    const Result result = withParams(conn_.get(), sql, params);
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        return errorOf(result.get());
    const char* count = PQcmdTuples(result.get());
    return count == nullptr || *count == '\0' ? 0LL : std::stoll(count);
}

std::variant<Rows, DbError> Connection::query(const std::string& sql, const Params& params)
{
    const Result result = withParams(conn_.get(), sql, params);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        return errorOf(result.get());
    Rows rows;
    const int count = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    rows.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
        auto& row = rows.emplace_back();
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result.get(), r, c) != 0)
                row.emplace_back();
            else
                row.emplace_back(std::string(PQgetvalue(result.get(), r, c),
                                             static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
        }
    }
    return rows;
}

std::optional<DbError> Connection::copyIn(const std::string& sql, std::string_view data)
{
    {
        const Result start(PQexec(conn_.get(), sql.c_str()));
        if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN)
            return errorOf(start.get());
    }
    // libpq takes at most an int's worth at a time.
    constexpr std::size_t kPiece = 1 << 20;
    bool sent = true;
    for (std::size_t at = 0; at < data.size() && sent; at += kPiece) {
        const std::string_view piece = data.substr(at, kPiece);
        sent = PQputCopyData(conn_.get(), piece.data(), static_cast<int>(piece.size())) == 1;
    }
    if (PQputCopyEnd(conn_.get(), sent ? nullptr : "the data could not be sent") != 1)
        return DbError{{}, trimmed(PQerrorMessage(conn_.get()))};
    std::optional<DbError> failure;
    while (PGresult* raw = PQgetResult(conn_.get())) {
        const Result result(raw);
        if (PQresultStatus(raw) != PGRES_COMMAND_OK && !failure)
            failure = errorOf(raw);
    }
    if (!sent && !failure)
        failure = DbError{{}, trimmed(PQerrorMessage(conn_.get()))};
    return failure;
}

std::string Connection::identifier(std::string_view name)
{
    char* quoted = PQescapeIdentifier(conn_.get(), name.data(), name.size());
    if (quoted == nullptr)
        return "\"\"";
    std::string out(quoted);
    PQfreemem(quoted);
    return out;
}

bool Connection::alive() const
{
    return PQstatus(conn_.get()) == CONNECTION_OK;
}

}  // namespace korv::hub
