#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hub/Database.h"

namespace korv::hub {

// The loader's tables, in numbered versions: each applied once, in a
// transaction of its own with its number, so that a loader of a later
// release upgrades a database that an earlier one made, and two loaders
// starting at once apply each version once.
const std::vector<std::string>& schemaVersions();

// Brings the database up to the last version; none when it is there.
std::optional<DbError> upgradeSchema(Connection& db);

// The version the database is at: 0 before the loader's first start.
std::optional<int> schemaVersionOf(Connection& db);

// Makes the role that may only read the records (without a login: people
// are given it with GRANT), unless it is there, and lets it read every
// table. A loader whose own role may not create roles is told so.
std::optional<DbError> grantViewer(Connection& db, const std::string& role);

}  // namespace korv::hub
