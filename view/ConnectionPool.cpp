/*
 * Lends database connections that only read to one request at a time. take() reuses the most
 * recently returned idle connection, or opens a new one with openReadOnly. The Lease it returns
 * hands the connection to giveBack when destroyed. giveBack discards connections that are no
 * longer alive and keeps at most kMostIdle of the rest.
 */
#include "view/ConnectionPool.h"

namespace korv::view {
namespace {

// Enough for the requests the server answers at once; more are closed.
constexpr std::size_t kMostIdle = 8;

}  // namespace

std::variant<hub::Connection, hub::DbError> openReadOnly(const std::string& conninfo, const std::string& timeZone)
{
    auto opened = hub::Connection::open(conninfo);
    if (auto* db = std::get_if<hub::Connection>(&opened)) {
        // Both settings are made once for the session; if either fails, its error is returned and
        // the just-opened connection goes out of scope with opened.
        if (auto failed = db->run("SET default_transaction_read_only = on"))
            return *failed;
        if (!timeZone.empty()) {
            const auto set = db->query("SELECT set_config('TimeZone', $1, false)", {timeZone});
            if (const auto* e = std::get_if<hub::DbError>(&set))
                return *e;
        }
    }
    return opened;
}

ConnectionPool::ConnectionPool(std::string conninfo, std::string timeZone)
    : conninfo_(std::move(conninfo)),
      timeZone_(std::move(timeZone))
{
}

std::variant<ConnectionPool::Lease, hub::DbError> ConnectionPool::take()
{
    {
        const std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(connection));
        }
    }
    // Opened outside the lock, so a slow connect does not hold up other requests taking or giving
    // back.
    auto opened = openReadOnly(conninfo_, timeZone_);
    if (auto* e = std::get_if<hub::DbError>(&opened))
        return *e;
    return Lease(this, std::make_unique<hub::Connection>(std::get<hub::Connection>(std::move(opened))));
}

void ConnectionPool::giveBack(std::unique_ptr<hub::Connection> connection)
{
    if (!connection->alive())
        return;
    const std::lock_guard lock(mutex_);
    if (idle_.size() < kMostIdle)
        idle_.push_back(std::move(connection));
}

ConnectionPool::Lease::~Lease()
{
    // A moved-from Lease holds no connection, so only the last owner gives it back.
    if (connection_)
        pool_->giveBack(std::move(connection_));
}

}  // namespace korv::view
