// Salted PBKDF2-HMAC-SHA256 password hashes in the shape the user file can
// hold: a marker word, an 8-byte salt in two words, and the derived key in
// base64 (24 characters, fitting the 25-character password field).
#pragma once

#include <cstdint>
#include <string>

// Marker in an account's first further word: "PH" and the scheme version 1.
constexpr int32_t kPasswordHashMarker = 0x50480001;
constexpr int kPasswordHashIterations = 100000;

struct passwordHash {
    int32_t marker = 0;
    int32_t salt1 = 0;
    int32_t salt2 = 0;
    std::string encoded;  // base64 of the derived key, 24 characters
};

// Hashes password (UTF-8) with a fresh random salt; false when no random
// bytes or no hash could be had.
bool hashPassword(const std::string &password, passwordHash *out);
// Hashes password with the given salt words.
bool hashPasswordWithSalt(const std::string &password, int32_t salt1, int32_t salt2, std::string *encoded);
// password matches the stored hash (compared in constant time). A stored
// hash that cannot match (no marker, a damaged text) still costs one hash,
// so that the answer takes as long as any other.
bool verifyPassword(const std::string &password, const passwordHash &stored);
// Spends the work of one check of password against nothing: for a login
// name no account carries, so that its refusal takes as long as a wrong
// password of an existing account.
void spendPasswordCheck(const std::string &password);
// Hashes computed in this process (each costs the full iteration count):
// what a login did can be counted, where timing it would tell too little.
uint64_t passwordHashCount();
