// `CryptoLibrary` and `TlsLibrary`: OpenSSL's libcrypto and libssl, opened on first use.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

namespace vyl::core::util {

// The libcrypto entry points for digests, Base64 and certificates. Only runs that hash, encode
// Base64 or read certificate files open it. It is the same instance libcurl's TLS uses, so the
// certificates read here can go into libcurl's trust store.
struct CryptoLibrary {
  decltype(&::EVP_md5) EVP_md5;
  decltype(&::EVP_sha1) EVP_sha1;
  decltype(&::EVP_sha256) EVP_sha256;
  decltype(&::EVP_Digest) EVP_Digest;
  decltype(&::EVP_EncodeBlock) EVP_EncodeBlock;
  decltype(&::ERR_peek_last_error) ERR_peek_last_error;
  decltype(&::ERR_clear_error) ERR_clear_error;
  decltype(&::ERR_error_string_n) ERR_error_string_n;
  decltype(&::BIO_new_mem_buf) BIO_new_mem_buf;
  decltype(&::BIO_free) BIO_free;
  decltype(&::PEM_read_bio_X509) PEM_read_bio_X509;
  decltype(&::d2i_X509) d2i_X509;
  decltype(&::X509_free) X509_free;
  decltype(&::X509_STORE_new) X509_STORE_new;
  decltype(&::X509_STORE_add_cert) X509_STORE_add_cert;

  // The loaded library; throws util::IoError naming it when it cannot be loaded (every call).
  static const CryptoLibrary& get();
  static std::string load(CryptoLibrary& api);
};

// The libssl entry point that installs configured certificates into a libcurl TLS context; only
// called from inside libcurl, which has loaded libssl by then.
struct TlsLibrary {
  decltype(&::SSL_CTX_set_cert_store) SSL_CTX_set_cert_store;

  static const TlsLibrary& get();
  static std::string load(TlsLibrary& api);
};

}  // namespace vyl::core::util
