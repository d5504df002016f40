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
// password matches the stored hash (compared in constant time).
bool verifyPassword(const std::string &password, const passwordHash &stored);
