#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korv::hub {

// Why the database did not do what was asked: the server's SQLSTATE when it
// answered ("57P01" when it shut down, "53100" when its disk is full), empty
// when it could not be reached, and its own words.
struct DbError {
    std::string state;
    std::string text;
};

// A result's rows, each value a text or none for NULL.
using Rows = std::vector<std::vector<std::optional<std::string>>>;
using Params = std::vector<std::optional<std::string>>;

// One connection to PostgreSQL through libpq. Every statement that carries a
// value takes it as a parameter, never pasted into its text.
class Connection {
public:
    // Connects with a libpq connection string or "service=NAME"; the
    // password comes from where libpq finds it (a password file, PGPASSWORD,
    // the service file).
    static std::variant<Connection, DbError> open(const std::string& conninfo);

    // Runs statements without parameters (the schema's, BEGIN, COMMIT).
    std::optional<DbError> run(const std::string& sql);
    // Runs one statement with parameters, in text form, and gives its rows.
    std::variant<Rows, DbError> query(const std::string& sql, const Params& params = {});
    // Runs one statement with parameters that changes rows: how many.
    std::variant<long long, DbError> change(const std::string& sql, const Params& params = {});
    // Runs "COPY ... FROM STDIN" with data in COPY's text format.
    std::optional<DbError> copyIn(const std::string& sql, std::string_view data);

    // An identifier quoted for SQL, for the names that cannot be parameters
    // (a role's).
    std::string identifier(std::string_view name);

    // Whether the connection still stands: false once the server has gone.
    bool alive() const;

private:
    struct Closer {
        void operator()(PGconn* c) const { PQfinish(c); }
    };
    explicit Connection(PGconn* c) : conn_(c) {}
    DbError errorOf(const PGresult* result) const;

    std::unique_ptr<PGconn, Closer> conn_;
};

}  // namespace korv::hub
