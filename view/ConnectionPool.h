#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "hub/Database.h"

namespace korv::view {

// The page's connections to the database, kept open between requests: a
// page asks every second, and a new connection costs the server a process.
// Each connection only reads, and counts days, shifts and hours in the
// line's time zone.
class ConnectionPool {
public:
    ConnectionPool(std::string conninfo, std::string timeZone);

    // A connection lent to one request, given back when it goes out of
    // scope; one the server has dropped is not given back.
    class Lease {
    public:
        Lease(ConnectionPool* pool, std::unique_ptr<hub::Connection> connection)
            : pool_(pool),
              connection_(std::move(connection))
        {
        }
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        hub::Connection& operator*() const { return *connection_; }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<hub::Connection> connection_;
    };

    std::variant<Lease, hub::DbError> take();

private:
    void giveBack(std::unique_ptr<hub::Connection> connection);

    const std::string conninfo_;
    const std::string timeZone_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<hub::Connection>> idle_;
};

// Opens a connection whose transactions all only read, counting time in
// timeZone (the database's own when empty).
std::variant<hub::Connection, hub::DbError> openReadOnly(const std::string& conninfo, const std::string& timeZone = {});

}  // namespace korv::view
