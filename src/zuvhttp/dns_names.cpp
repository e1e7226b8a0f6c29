/*
 * Reads the first PEM block of a text with OpenSSL, decodes it as an X.509 certificate and
 * collects the dNSName entries of its subject alternative name extension in the order they appear.
 * Each OpenSSL object is held by a unique_ptr alias whose deleter calls the matching free
 * function, so every early return releases it. The three buffers that PEM_read_bio allocates are
 * freed by hand as soon as the DER bytes have been decoded.
 */
#include "zuvhttp/dns_names.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace zuvutils {

namespace {

// The free function is a non-type template parameter, so each handle type carries its own release
// without storing a pointer.
template <auto Release>
struct Deleter {
    template <class T>
    void operator()(T* object) const {
        Release(object);
    }
};

using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Names = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES_free>>;

// Formats the oldest queued OpenSSL error, cut to 255 characters; the ERR_clear_error call before
// parsing keeps it from being left over from an earlier call.
std::string OpenSslError() {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return text;
}

}  // namespace

std::vector<std::string> GetDNSNames(std::string_view pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    ERR_clear_error();
    // PEM_read_bio accepts a block with any label and the name is not checked, so a block that is
    // not a certificate fails later, at d2i_X509.
    if (!bio || PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
        std::printf("failed to parse certificate\n");
        return {};
    }
    // d2i_X509 advances the pointer it is given, so a copy is passed and data still points at the
    // start for OPENSSL_free.
    const unsigned char* cursor = data;
    Certificate certificate(d2i_X509(nullptr, &cursor, length));
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    if (!certificate) {
        std::printf("failed to parse certificate: %s\n", OpenSslError().c_str());
        return {};
    }
    std::vector<std::string> out;
    Names names(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate.get(), NID_subject_alt_name, nullptr, nullptr)));
    // A certificate without the extension leaves names null, and the condition then ends the loop
    // at once, giving an empty result.
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* entry = sk_GENERAL_NAME_value(names.get(), i);
        if (entry->type != GEN_DNS) continue;
        const ASN1_IA5STRING* dns = entry->d.dNSName;
        // The string is built from a pointer and a length rather than read as a C string, so a
        // name holding a NUL byte is kept whole.
        out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                         static_cast<size_t>(ASN1_STRING_length(dns)));
        std::printf("DNS name: %s\n", out.back().c_str());
    }
    return out;
}

}  // namespace zuvutils
