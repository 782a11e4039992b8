// Opening OpenSSL's libcrypto and libssl and resolving the entry points the program calls.
#include "core/util/openssl_library.h"

#include "core/util/shared_library.h"

#ifndef VYL_CRYPTO_SONAME
// Names the two OpenSSL libraries and fills a table of function pointers for each. `load` binds
// the symbols to the fields of one table and returns the text that `SharedLibrary::open` gives;
// `get` obtains the table through `SharedLibrary::once`. Either library name can be defined by the
// build instead.
#define VYL_CRYPTO_SONAME "libcrypto.so.3"
#endif
#ifndef VYL_SSL_SONAME
#define VYL_SSL_SONAME "libssl.so.3"
#endif

namespace vyl::core::util {

std::string CryptoLibrary::load(CryptoLibrary& a) {
  using L = SharedLibrary;
  // Each entry pairs a symbol name with the field of the same name. A field added to the struct
  // needs an entry here too, or `load` leaves it unset.
  return L::open(VYL_CRYPTO_SONAME, "the cryptography library",
                 {L::entry("EVP_md5", a.EVP_md5), L::entry("EVP_sha1", a.EVP_sha1),
                  L::entry("EVP_sha256", a.EVP_sha256), L::entry("EVP_Digest", a.EVP_Digest),
                  L::entry("EVP_EncodeBlock", a.EVP_EncodeBlock),
                  L::entry("ERR_peek_last_error", a.ERR_peek_last_error),
                  L::entry("ERR_clear_error", a.ERR_clear_error),
                  L::entry("ERR_error_string_n", a.ERR_error_string_n),
                  L::entry("BIO_new_mem_buf", a.BIO_new_mem_buf), L::entry("BIO_free", a.BIO_free),
                  L::entry("PEM_read_bio_X509", a.PEM_read_bio_X509), L::entry("d2i_X509", a.d2i_X509),
                  L::entry("X509_free", a.X509_free), L::entry("X509_STORE_new", a.X509_STORE_new),
                  L::entry("X509_STORE_add_cert", a.X509_STORE_add_cert)});
}

const CryptoLibrary& CryptoLibrary::get() { return SharedLibrary::once<CryptoLibrary>(); }

std::string TlsLibrary::load(TlsLibrary& a) {
  using L = SharedLibrary;
  // A table of its own, so that filling `CryptoLibrary` does not ask for libssl.
  return L::open(VYL_SSL_SONAME, "the TLS library", {L::entry("SSL_CTX_set_cert_store", a.SSL_CTX_set_cert_store)});
}

const TlsLibrary& TlsLibrary::get() { return SharedLibrary::once<TlsLibrary>(); }

}  // namespace vyl::core::util
