/*
 * Keeps the hosted rooms and the log of room creations in one SQLite file. Each public call takes
 * the mutex around its statements, because the connection is opened without SQLite's own locking
 * and its error text and change count are shared by whoever uses it. Creating a room and rotating
 * its keys go through create_room and rotate_room_keys, which are handed the store itself and
 * reach the table through insert_room, load_control and replace_derived. Those three lock for
 * themselves and answer after unlocking, so create() and rotate() must not hold the mutex.
 */
#include "sqlite/room_store.hpp"

#include <sqlite3.h>

namespace corvela {

namespace {

constexpr std::int64_t hour_ms = 60 * 60 * 1000;

// Must come right after the failed call and under the same lock, since the next call on the
// connection replaces its error. The mask keeps the primary code: SQLITE_BUSY_SNAPSHOT, 517,
// becomes 5, SQLITE_BUSY.
[[noreturn]] void fail_with(sqlite3* db) {
    throw store_failure(sqlite3_errcode(db) & 0xff, std::string("SQLite : ") + sqlite3_errmsg(db));
}

// One prepared statement, finalised on every path.
class statement {
public:
    statement(sqlite3* db, char const* sql) : db_(db) {
        // When this throws the destructor does not run, but nothing leaks: a failed prepare leaves
        // the statement null.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail_with(db);
    }
    ~statement() { sqlite3_finalize(stmt_); }
    // A copy would finalise the same statement twice.
    statement(statement const&) = delete;
    statement& operator=(statement const&) = delete;

    // Parameters count from 1, while the columns read below count from 0. SQLITE_TRANSIENT makes
    // SQLite take its own copy, so the text need only live through this call.
    statement& bind(int index, std::string_view text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    statement& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    statement& bind(int index, key_hash const& hash) {
        sqlite3_bind_blob(stmt_, index, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True for a row, false when done; throws on an error.
    bool step() {
        int const rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail_with(db_);
    }
    // The result code of a write, for the caller that tells a constraint from a failure.
    int run() { return sqlite3_step(stmt_); }

    std::string text(int column) const {
        // The text is fetched before its length, so that the byte count is that of the text form.
        // A NULL column reads as an empty string.
        auto const* p = reinterpret_cast<char const*>(sqlite3_column_text(stmt_, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    key_hash hash(int column) const {
        key_hash out{};
        auto const* p = static_cast<unsigned char const*>(sqlite3_column_blob(stmt_, column));
        // The length must match before the copy, which otherwise could read past the blob.
        if (p && sqlite3_column_bytes(stmt_, column) == static_cast<int>(out.size()))
            std::copy(p, p + out.size(), out.begin());
        return out;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, char const* sql) {
    char* message = nullptr;
    if (int const rc = sqlite3_exec(db, sql, nullptr, nullptr, &message); rc != SQLITE_OK) {
        // Copied before the message is freed: SQLite allocated it, and the exception outlives it.
        std::string const text = message ? message : "erreur inconnue";
        sqlite3_free(message);
        throw store_failure(rc & 0xff, "SQLite : " + text);
    }
}

// A write of several statements, rolled back unless committed: a failure halfway leaves
// neither half.
class transaction {
public:
    // IMMEDIATE takes the write lock at the start, so a wait for another process happens here and
    // not between a read and the write that relies on it.
    explicit transaction(sqlite3* db) : db_(db) { exec(db_, "BEGIN IMMEDIATE"); }
    ~transaction() {
        // Plain sqlite3_exec with its result ignored, because a destructor must not throw, least
        // of all while a failure is already unwinding.
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    transaction(transaction const&) = delete;
    transaction& operator=(transaction const&) = delete;
    void commit() {
        exec(db_, "COMMIT");
        // Set only once COMMIT has succeeded: if it throws, the destructor still rolls back.
        done_ = true;
    }

private:
    sqlite3* db_;
    bool done_ = false;
};

}  // namespace

// A whole row. The hashes stay inside the store: find() hands out the record alone.
struct room_store::stored {
    room_record record;
    key_hash control;
    key_hash remote;
    key_hash view;
};

std::unique_ptr<room_store> room_store::open(std::filesystem::path const& file, clock now, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        error = "impossible d'ouvrir " + file.string() + " : " + (db ? sqlite3_errmsg(db) : "mémoire insuffisante");
        // A failed open usually still leaves a handle to close; closing a null one does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    try {
        exec(db, "PRAGMA journal_mode=WAL");
        exec(db, "PRAGMA synchronous=NORMAL");
        // Other processes (a backup, a test) may hold the file for a moment.
        sqlite3_busy_timeout(db, 2000);
        exec(db,
             "CREATE TABLE IF NOT EXISTS rooms ("
             " id TEXT PRIMARY KEY,"
             " name TEXT NOT NULL,"
             " gen INTEGER NOT NULL,"
             " control_hash BLOB NOT NULL,"
             " remote_hash BLOB NOT NULL,"
             " view_hash BLOB NOT NULL,"
             " created_at INTEGER NOT NULL,"
             " used_at INTEGER NOT NULL)");
        // One row per room created, for the hourly limit per client address.
        exec(db,
             "CREATE TABLE IF NOT EXISTS creations (address TEXT NOT NULL, created_at INTEGER NOT NULL);"
             "CREATE INDEX IF NOT EXISTS creations_by_address ON creations (address, created_at);"
             "CREATE INDEX IF NOT EXISTS creations_by_time ON creations (created_at)");
    } catch (std::exception const& e) {
        error = file.string() + " : " + e.what();
        sqlite3_close(db);
        return nullptr;
    }
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<room_store>(new room_store(db, std::move(now)));
}

// Statements are locals of the methods, finalised before each returns, so none is left to hold the
// connection open.
room_store::~room_store() { sqlite3_close(db_); }

namespace {

// The store answers inside each call and throws on a failure, so the answer is there on return.
template <class T>
T answered_now(std::optional<records_answer<T>>& answer) {
    return std::get<T>(std::move(*answer));
}

}  // namespace

// The lambda writes to a local by reference, which holds only because the answer comes before
// create_room returns.
room_store::created room_store::create(std::string_view name) {
    std::optional<records_answer<created_room>> made;
    create_room(*this, std::string(name), now_, [&](records_answer<created_room> answer) { made = std::move(answer); });
    return answered_now(made);
}

void room_store::insert_room(new_room const& room, handler<bool> done) {
    int rc = SQLITE_OK;
    {
        std::lock_guard lock(mutex_);
        statement insert(db_,
                         "INSERT INTO rooms (id, name, gen, control_hash, remote_hash, view_hash, created_at, used_at)"
                         " VALUES (?, ?, 0, ?, ?, ?, ?, ?)");
        // The creation time fills both created_at and used_at, so a new room starts its idle time
        // at its creation.
        insert.bind(1, room.room.id)
            .bind(2, room.room.name)
            .bind(3, room.control)
            .bind(4, room.remote)
            .bind(5, room.view)
            .bind(6, room.room.used_at)
            .bind(7, room.room.used_at);
        rc = insert.run();
        // A taken id breaks the primary key and is an ordinary answer, false; any other failure
        // throws, still under the lock so that the error read is this statement's.
        if (rc != SQLITE_DONE && rc != SQLITE_CONSTRAINT) fail_with(db_);
    }
    // Outside the lock: a clash draws again, in this call.
    done(rc == SQLITE_DONE);
}

// The caller holds the mutex, which is not recursive. The column numbers below follow the order of
// the SELECT.
std::optional<room_store::stored> room_store::load_locked(std::string_view id) {
    statement select(db_, "SELECT name, gen, used_at, control_hash, remote_hash, view_hash FROM rooms WHERE id = ?");
    select.bind(1, id);
    if (!select.step()) return std::nullopt;
    return stored{{std::string(id), select.text(0), select.integer(1), select.integer(2)},
                  select.hash(3),
                  select.hash(4),
                  select.hash(5)};
}

std::optional<room_record> room_store::find(std::string_view id) {
    std::lock_guard lock(mutex_);
    auto found = load_locked(id);
    if (!found) return std::nullopt;
    return found->record;
}

std::optional<key_kind> room_store::check_key(std::string_view id, std::string_view key) {
    auto const checked = check_key_at(id, key);
    if (!checked) return std::nullopt;
    return checked->kind;
}

std::optional<checked_key> room_store::check_key_at(std::string_view id, std::string_view key) {
    std::lock_guard lock(mutex_);
    auto const found = load_locked(id);
    if (!found) return std::nullopt;
    // The hashes and the generation come from one row read, so the generation returned is the one
    // the key matched.
    auto const kind = matching_kind(key, found->control, found->remote, found->view);
    if (!kind) return std::nullopt;
    return checked_key{*kind, found->record.gen};
}

bool room_store::rename(std::string_view id, std::string_view name) {
    std::lock_guard lock(mutex_);
    statement update(db_, "UPDATE rooms SET name = ? WHERE id = ?");
    update.bind(1, name).bind(2, id);
    update.step();
    // SQLite counts the rows matched, even if the name was already the same, so false means that
    // no such room exists.
    return sqlite3_changes(db_) == 1;
}

std::optional<rotated_keys> room_store::rotate(std::string_view id, std::string_view control_key) {
    std::optional<records_answer<std::optional<rotated_keys>>> rotated;
    rotate_room_keys(*this, std::string(id), std::string(control_key),
                     [&](records_answer<std::optional<rotated_keys>> answer) { rotated = std::move(answer); });
    return answered_now(rotated);
}

void room_store::load_control(std::string const& id, handler<std::optional<control_record>> done) {
    std::optional<stored> found;
    {
        std::lock_guard lock(mutex_);
        // The lock ends with this block: a handler that goes on to replace_derived would otherwise
        // block on the mutex its own thread holds.
        found = load_locked(id);
    }
    if (!found) return done(std::optional<control_record>());
    done(std::optional(control_record{found->record.gen, found->control}));
}

void room_store::replace_derived(std::string const& id, std::int64_t seen_gen, key_hash const& remote,
                                 key_hash const& view, handler<std::optional<bool>> done) {
    bool moved = false;
    bool exists = false;
    {
        std::lock_guard lock(mutex_);
        // Changes the row only if its generation is still the one the caller saw. If two rotations
        // both read 4, the first moves it to 5 and the second matches no row, so it cannot
        // overwrite the first one's keys.
        statement update(db_, "UPDATE rooms SET gen = gen + 1, remote_hash = ?, view_hash = ? WHERE id = ? AND gen = ?");
        update.bind(1, remote).bind(2, view).bind(3, id).bind(4, seen_gen);
        update.step();
        moved = sqlite3_changes(db_) == 1;
        // Read under the same lock, to tell a generation that has moved (false) from a room that
        // is gone (nullopt).
        exists = moved || load_locked(id).has_value();
    }
    done(exists ? std::optional(moved) : std::nullopt);
}

void room_store::touch(std::string_view id) {
    std::int64_t const now = now_();
    std::lock_guard lock(mutex_);
    // With used_at at 10,000,000, a call at 13,600,000 writes nothing, as the hour is not yet
    // exceeded; one at 13,600,001 does.
    statement update(db_, "UPDATE rooms SET used_at = ? WHERE id = ? AND used_at < ?");
    update.bind(1, now).bind(2, id).bind(3, now - touch_interval.count());
    update.step();
}

bool room_store::count_creation(std::string_view address, std::size_t per_hour) {
    std::int64_t const now = now_();
    std::lock_guard lock(mutex_);
    // Declared after the lock, so it commits or rolls back before the mutex is released.
    transaction write(db_);
    // Prunes every address, not just this one. The count below therefore needs no time condition:
    // what remains is less than an hour old.
    statement prune(db_, "DELETE FROM creations WHERE created_at <= ?");
    prune.bind(1, now - hour_ms);
    prune.step();
    std::int64_t counted = 0;
    {
        statement count(db_, "SELECT COUNT(*) FROM creations WHERE address = ?");
        count.bind(1, address);
        if (count.step()) counted = count.integer(0);
    }  // finalised before the commit
    // With a limit of 3, two counted rows allow a third, and the next call finds three and is
    // refused. Refusals are not logged, so they do not prolong the wait.
    bool const allowed = static_cast<std::uint64_t>(counted) < per_hour;
    if (allowed) {
        statement insert(db_, "INSERT INTO creations (address, created_at) VALUES (?, ?)");
        insert.bind(1, address).bind(2, now);
        insert.step();
    }
    write.commit();  // the pruning too, when refused
    return allowed;
}

std::vector<std::string> room_store::sweep(std::chrono::milliseconds max_idle) {
    // touch() lets used_at lag by up to touch_interval, so a max_idle shorter than that would
    // remove rooms still in use.
    std::int64_t const cutoff = now_() - max_idle.count();
    std::lock_guard lock(mutex_);
    std::vector<std::string> removed;
    statement select(db_, "SELECT id FROM rooms WHERE used_at < ?");
    select.bind(1, cutoff);
    while (select.step()) removed.push_back(select.text(0));
    // Same cutoff and same lock as the SELECT, so no touch() from this store can come between them
    // and make the ids differ from the rows deleted.
    statement remove(db_, "DELETE FROM rooms WHERE used_at < ?");
    remove.bind(1, cutoff);
    remove.step();
    return removed;
}

void room_store::checkpoint() {
    std::lock_guard lock(mutex_);
    // TRUNCATE also cuts the log file to zero length once its content has been moved.
    exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace corvela
