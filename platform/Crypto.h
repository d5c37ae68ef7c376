#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

namespace velto::Crypto {

inline constexpr qsizetype keyBytes = 32;
inline constexpr qsizetype nonceBytes = 12;
inline constexpr qsizetype tagBytes = 16;
inline constexpr qsizetype digestBytes = 32;

// Gives count random bytes. Secrets and nonces are drawn through one of these
// so that tests can fix them and assert exact bytes on the wire.
using RandomSource = std::function<QByteArray(qsizetype count)>;

// The system's secure generator. A failing generator stops the process: no
// secret is ever made of predictable bytes.
RandomSource systemRandom();

QByteArray sha256(QByteArrayView data);

// HKDF over SHA-256; empty only when length is out of HKDF's range (1 to 8160).
QByteArray hkdfSha256(QByteArrayView key, QByteArrayView salt, QByteArrayView info, qsizetype length);

// ChaCha20-Poly1305 without additional data. A box is the ciphertext followed
// by the 16-byte tag. Wrong key or nonce lengths give none, as does a box
// that does not authenticate.
// The box follows `leading` bytes left for the caller to fill, so a frame
// header costs no second copy of the box.
std::optional<QByteArray> seal(
    QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, qsizetype leading = 0);
std::optional<QByteArray> open(QByteArrayView key, QByteArrayView nonce, QByteArrayView box);

// X25519 key agreement on raw 32-byte keys. A private key is any 32 bytes.
QByteArray x25519PrivateKey(const RandomSource& random = systemRandom());
std::optional<QByteArray> x25519PublicKey(QByteArrayView privateKey);
// None for malformed keys and for a peer key of small order (all-zero secret).
std::optional<QByteArray> x25519SharedSecret(QByteArrayView privateKey, QByteArrayView peerPublicKey);

// Ed25519 identities on raw 32-byte keys. A private key is any 32 bytes (the
// seed); its public key is fixed by it, so the same seed is the same identity.
QByteArray ed25519PrivateKey(const RandomSource& random = systemRandom());
std::optional<QByteArray> ed25519PublicKey(QByteArrayView privateKey);

} // namespace velto::Crypto
