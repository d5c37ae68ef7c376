/*
 * Wraps OpenSSL's EVP interface in functions that take and return plain byte arrays: authenticated
 * encryption, hashing, key derivation, and raw X25519 and Ed25519 keys. Sealing and opening share
 * one setup step and one sliced update loop, and agree on a layout of ciphertext followed by tag.
 * OpenSSL objects live in owning pointers, so an early return frees them. Bad input or a failed
 * cipher or key operation gives an empty result, whereas a failing random generator or hash ends
 * the process.
 */
#include "platform/Crypto.h"

#include <QtGlobal>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace velto::Crypto {

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using KdfCtx = std::unique_ptr<EVP_KDF_CTX, KdfCtxFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Fetched once: an implicit fetch on every frame costs more than the cipher
// itself for small messages.
const EVP_CIPHER* chacha()
{
    // Initialised once, even when threads race here, and kept for the life of the process. A
    // failed fetch stays null, which startCipher checks for.
    static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    return cipher;
}

EVP_KDF* hkdf()
{
    static EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    return kdf;
}

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

unsigned char* bytes(QByteArray& array)
{
    return reinterpret_cast<unsigned char*>(array.data());
}

// EVP updates take int lengths; large inputs go through in slices.
constexpr qsizetype slice = 1 << 30;

// Writes exactly as many bytes as it reads, so one offset serves both buffers. Empty input makes
// no call and succeeds.
bool update(EVP_CIPHER_CTX* ctx, bool encrypt, QByteArrayView in, unsigned char* out)
{
    for (qsizetype done = 0; done < in.size();) {
        // A slice of 2^30 bytes fits an int; 2.5 GiB goes through as two full slices and a half
        // one.
        const int length = int(std::min(slice, in.size() - done));
        int written = 0;
        const bool ok = encrypt ? EVP_EncryptUpdate(ctx, out + done, &written, bytes(in) + done, length)
                                : EVP_DecryptUpdate(ctx, out + done, &written, bytes(in) + done, length);
        if (!ok || written != length)
            return false;
        done += length;
    }
    return true;
}

CipherCtx startCipher(QByteArrayView key, QByteArrayView nonce, bool encrypt)
{
    // The init calls take bare pointers with no lengths, so wrong sizes must be turned away before
    // OpenSSL reads from them.
    if (key.size() != keyBytes || nonce.size() != nonceBytes || !chacha())
        return nullptr;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return nullptr;
    const bool ok = encrypt ? EVP_EncryptInit_ex2(ctx.get(), chacha(), bytes(key), bytes(nonce), nullptr)
                            : EVP_DecryptInit_ex2(ctx.get(), chacha(), bytes(key), bytes(nonce), nullptr);
    if (!ok)
        return nullptr;
    return ctx;
}

// Gives null for a wrong length or when OpenSSL refuses the bytes, so callers must test the
// result.
Pkey privateKey(QByteArrayView raw, int type = EVP_PKEY_X25519)
{
    if (raw.size() != keyBytes)
        return nullptr;
    return Pkey(EVP_PKEY_new_raw_private_key(type, nullptr, bytes(raw), std::size_t(raw.size())));
}

// Accepts a null key, which lets callers pass the result of privateKey straight in.
std::optional<QByteArray> rawPublicKey(const Pkey& key)
{
    if (!key)
        return std::nullopt;
    QByteArray out(keyBytes, Qt::Uninitialized);
    // Goes in as the room available and comes back as the bytes written, hence the check
    // afterwards.
    std::size_t length = std::size_t(out.size());
    if (EVP_PKEY_get_raw_public_key(key.get(), bytes(out), &length) != 1 || length != std::size_t(keyBytes))
        return std::nullopt;
    return out;
}

} // namespace

RandomSource systemRandom()
{
    return [](qsizetype count) {
        QByteArray out(count, Qt::Uninitialized);
        for (qsizetype done = 0; done < count;) {
            const int length = int(std::min(slice, count - done));
            // Ending the process here means no caller can receive the uninitialised buffer as if
            // it were random.
            if (RAND_bytes(bytes(out) + done, length) != 1)
                qFatal("The system random number generator failed");
            done += length;
        }
        return out;
    };
}

QByteArray sha256(QByteArrayView data)
{
    QByteArray digest(digestBytes, Qt::Uninitialized);
    unsigned int length = 0;
    if (!EVP_Digest(data.data(), std::size_t(data.size()), bytes(digest), &length, EVP_sha256(), nullptr))
        qFatal("SHA-256 is not available");
    return digest;
}

// An empty array signals failure; it can't be mistaken for a result because a length below 1 is
// refused. The upper limit comes from HKDF numbering its output blocks with a single byte: with
// 32-byte digests, 8160 bytes is the longest output.
QByteArray hkdfSha256(QByteArrayView key, QByteArrayView salt, QByteArrayView info, qsizetype length)
{
    if (length < 1 || length > 255 * digestBytes || !hkdf())
        return {};
    KdfCtx ctx(EVP_KDF_CTX_new(hkdf()));
    if (!ctx)
        return {};
    char digest[] = "SHA256";
    // OpenSSL takes non-const pointers but does not write through them.
    auto raw = [](QByteArrayView view) { return const_cast<char*>(view.data()); };
    // These entries point at `digest` and the caller's data without copying, so all of it must
    // stay alive until the derive call. The zero size given with the digest name makes OpenSSL
    // measure the string itself.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, raw(key), std::size_t(key.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, raw(salt), std::size_t(salt.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, raw(info), std::size_t(info.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(length, Qt::Uninitialized);
    if (EVP_KDF_derive(ctx.get(), bytes(out), std::size_t(length), params) != 1)
        return {};
    return out;
}

// The first `leading` bytes of the result are left uninitialised for the caller to fill. With
// leading 5 and 100 bytes of plaintext, the ciphertext starts at offset 5 and the tag at 105. A
// nonce must never be used twice with the same key.
std::optional<QByteArray> seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, qsizetype leading)
{
    const CipherCtx ctx = startCipher(key, nonce, true);
    if (!ctx || leading < 0)
        return std::nullopt;
    QByteArray out(leading + plaintext.size() + tagBytes, Qt::Uninitialized);
    unsigned char* box = bytes(out) + leading;
    int finalLength = 0;
    // The tag exists only once encryption is finalised, so the order of these calls matters.
    // Finalising adds no bytes for this cipher, so the tag can follow the ciphertext directly.
    if (!update(ctx.get(), true, plaintext, box) || !EVP_EncryptFinal_ex(ctx.get(), box + plaintext.size(), &finalLength)
        || !EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, int(tagBytes), box + plaintext.size()))
        return std::nullopt;
    return out;
}

std::optional<QByteArray> open(QByteArrayView key, QByteArrayView nonce, QByteArrayView box)
{
    // Must precede the split below, which would otherwise ask for a negative length. A box of
    // exactly tagBytes is allowed and opens to an empty array, which is distinct from nullopt.
    if (box.size() < tagBytes)
        return std::nullopt;
    const CipherCtx ctx = startCipher(key, nonce, false);
    if (!ctx)
        return std::nullopt;
    const QByteArrayView ciphertext = box.first(box.size() - tagBytes);
    // Copied because the control call takes a non-const pointer.
    QByteArray tag = box.last(tagBytes).toByteArray();
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    int finalLength = 0;
    // The plaintext is written before the tag has been checked; only the final call compares it.
    // Nothing decrypted may leave this function unless that call succeeds.
    if (!update(ctx.get(), false, ciphertext, bytes(plaintext))
        || !EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, int(tagBytes), bytes(tag))
        || EVP_DecryptFinal_ex(ctx.get(), bytes(plaintext) + plaintext.size(), &finalLength) != 1)
        return std::nullopt;
    return plaintext;
}

QByteArray x25519PrivateKey(const RandomSource& random)
{
    // Any bytes of the right length will do, since X25519 adjusts the scalar when it is used. A
    // source returning another length yields a key that privateKey later refuses.
    return random(keyBytes);
}

std::optional<QByteArray> x25519PublicKey(QByteArrayView privateKeyBytes)
{
    return rawPublicKey(privateKey(privateKeyBytes));
}

std::optional<QByteArray> x25519SharedSecret(QByteArrayView privateKeyBytes, QByteArrayView peerPublicKey)
{
    const Pkey key = privateKey(privateKeyBytes);
    if (!key || peerPublicKey.size() != keyBytes)
        return std::nullopt;
    const Pkey peer(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_X25519, nullptr, bytes(peerPublicKey), std::size_t(peerPublicKey.size())));
    // A peer key that OpenSSL refused leaves this null too, so the one test below covers both
    // failures.
    const PkeyCtx ctx(peer ? EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr) : nullptr);
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1)
        return std::nullopt;
    QByteArray out(keyBytes, Qt::Uninitialized);
    std::size_t length = std::size_t(out.size());
    if (EVP_PKEY_derive(ctx.get(), bytes(out), &length) != 1 || length != std::size_t(keyBytes))
        return std::nullopt;
    // OpenSSL already refuses an all-zero result; this keeps that promise
    // whatever the provider.
    if (std::all_of(out.cbegin(), out.cend(), [](char c) { return c == 0; }))
        return std::nullopt;
    return out;
}

QByteArray ed25519PrivateKey(const RandomSource& random)
{
    return random(keyBytes);
}

std::optional<QByteArray> ed25519PublicKey(QByteArrayView privateKeyBytes)
{
    // The type must be given: the default would read the same bytes as an X25519 key and return a
    // different public key without any error.
    return rawPublicKey(privateKey(privateKeyBytes, EVP_PKEY_ED25519));
}

} // namespace velto::Crypto
