/*
 * One-shot HMAC over MD5 or SHA-1: each call keys a fresh Hmac on the stack, feeds the whole
 * message once and writes the digest-sized MAC.
 */
#include "net/crypto/Hmac.h"

void HmacMd5(const void* key, size_t keyLength, const void* data, size_t length,
             unsigned char mac[Md5::kDigestSize]) {
    Hmac<Md5> hmac(key, keyLength);
    hmac.Update(data, length);
    hmac.Final(mac);
}

void HmacSha1(const void* key, size_t keyLength, const void* data, size_t length,
              unsigned char mac[Sha1::kDigestSize]) {
    Hmac<Sha1> hmac(key, keyLength);
    hmac.Update(data, length);
    hmac.Final(mac);
}
