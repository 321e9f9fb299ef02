// One prepared SQLite statement with its values bound by position, as the browser's
// stores run them: outside text only ever reaches SQLite as a bound value, never inside
// the statement's text. Internal to this folder (over SQLiteApi.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Browser/Caches/SQLiteApi.h"

namespace od::sqliteapi {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Statement& bind(int index, const std::string& text) {
    if (stmt_) sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  /// A text that lives as long as the program (a literal): bound without a copy.
  Statement& bindLiteral(int index, const char* text) {
    if (stmt_) sqlite3_bind_text(stmt_, index, text, -1, SQLITE_STATIC);
    return *this;
  }
  Statement& bind(int index, std::int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Statement& bind(int index, double value) {
    if (stmt_) sqlite3_bind_double(stmt_, index, value);
    return *this;
  }
  Statement& bindBlob(int index, const std::vector<std::uint8_t>& bytes) {
    if (stmt_) sqlite3_bind_blob(stmt_, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bindNull(int index) {
    if (stmt_) sqlite3_bind_null(stmt_, index);
    return *this;
  }
  /// A row is ready.
  bool row() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }
  /// Runs to the end; true when it finished without error.
  bool run() {
    if (!stmt_) return false;
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
  }
  /// Makes the statement ready to run again with new values.
  void reset() {
    if (stmt_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  double real(int column) const { return sqlite3_column_double(stmt_, column); }
  bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::string text(int column) const {
    const auto* p = sqlite3_column_text(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), std::size_t(sqlite3_column_bytes(stmt_, column)))
             : std::string();
  }
  std::vector<std::uint8_t> blob(int column) const {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    return p ? std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(stmt_, column)) : std::vector<std::uint8_t>();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

inline bool execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

inline std::string singleText(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  return s.row() ? s.text(0) : std::string();
}

}  // namespace od::sqliteapi
