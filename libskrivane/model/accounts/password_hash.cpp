/*
 * Derives password hashes with PBKDF2 and checks passwords against stored ones. hashPassword and
 * verifyPassword both go through hashPasswordWithSalt, so a stored salt reproduces the same text,
 * and each derivation is counted there.
 */
#include "model/accounts/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>

#include "ruvo_util.h"

namespace {
constexpr int kKeyBytes = 18;  // 24 base64 characters without padding
std::atomic<uint64_t> hashesMade{0};
}  // namespace

uint64_t passwordHashCount() { return hashesMade.load(); }

bool hashPasswordWithSalt(const std::string &password, int32_t salt1, int32_t salt2, std::string *encoded) {
    unsigned char salt[8];
    // The salt words are laid out big-endian, the same order in which hashPassword reads them, so
    // a stored hash verifies on a machine of either byte order.
    ruvo_util_put_be32(salt, static_cast<uint32_t>(salt1));
    ruvo_util_put_be32(salt + 4, static_cast<uint32_t>(salt2));
    unsigned char key[kKeyBytes];
    ++hashesMade;
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt,
                          kPasswordHashIterations, EVP_sha256(), sizeof key, key) != 1)
        return false;
    // 18 key bytes become 4 * 18 / 3 = 24 characters, plus one byte for the terminating null that
    // EVP_EncodeBlock writes.
    unsigned char text[4 * kKeyBytes / 3 + 1];
    const int n = EVP_EncodeBlock(text, key, sizeof key);
    OPENSSL_cleanse(key, sizeof key);
    if (n != 24) return false;
    encoded->assign(reinterpret_cast<const char *>(text), n);
    return true;
}

bool hashPassword(const std::string &password, passwordHash *out) {
    unsigned char salt[8];
    if (RAND_bytes(salt, sizeof salt) != 1) return false;
    // Filled locally and copied out at the end, so *out is untouched on failure.
    passwordHash h;
    h.marker = kPasswordHashMarker;
    h.salt1 = static_cast<int32_t>(ruvo_util_get_be32(salt));
    h.salt2 = static_cast<int32_t>(ruvo_util_get_be32(salt + 4));
    if (!hashPasswordWithSalt(password, h.salt1, h.salt2, &h.encoded)) return false;
    *out = h;
    return true;
}

bool verifyPassword(const std::string &password, const passwordHash &stored) {
    std::string computed;
    // The hash is computed before the marker and the length are looked at; testing them first
    // would make a damaged record answer faster. The equal lengths are also what CRYPTO_memcmp
    // relies on.
    const bool hashed = hashPasswordWithSalt(password, stored.salt1, stored.salt2, &computed);
    if (!hashed || stored.marker != kPasswordHashMarker || stored.encoded.size() != computed.size()) return false;
    return CRYPTO_memcmp(computed.data(), stored.encoded.data(), computed.size()) == 0;
}

void spendPasswordCheck(const std::string &password) {
    std::string ignored;
    // Any fixed salt will do, as the result is dropped and only the time spent matters.
    hashPasswordWithSalt(password, 0x5350454e, 0x44494e47, &ignored);
}
