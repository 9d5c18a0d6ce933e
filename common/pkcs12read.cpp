#include "common/pkcs12read.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>

#include <mutex>
#include <optional>

namespace kwpkcs12 {

namespace {

// Default and legacy algorithms in a context of their own, so the rest of
// the program keeps OpenSSL's defaults. It lives as long as the process:
// keys read here keep referring to it.
OSSL_LIB_CTX *Context()
{
  static OSSL_LIB_CTX *ctx = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    ctx = OSSL_LIB_CTX_new();
    if (ctx) {
      OSSL_PROVIDER_load(ctx, "default");
      // Without the module (not installed) only the old files fail.
      OSSL_PROVIDER_load(ctx, "legacy");
    }
    ERR_clear_error();
  });
  return ctx;
}

// The reader's context is the thread's default while it works: the
// PKCS#12 functions fetch their algorithms from the default one.
class UseContext
{
public:
  UseContext() : FPrevious(Context() ? OSSL_LIB_CTX_set0_default(Context()) : nullptr) {}
  ~UseContext()
  {
    if (FPrevious)
      OSSL_LIB_CTX_set0_default(FPrevious);
  }
  UseContext(const UseContext &) = delete;
  UseContext &operator=(const UseContext &) = delete;

private:
  OSSL_LIB_CTX *FPrevious;
};

std::string Reason(const char *fallback)
{
  unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  const char *r = code ? ERR_reason_error_string(code) : nullptr;
  return r ? r : fallback;
}

long long IntegerValue(const ASN1_INTEGER *i, long long absent)
{
  if (!i)
    return absent;
  int64_t v = 0;
  // Too large for 64 bits counts as too large.
  return ASN1_INTEGER_get_int64(&v, i) ? v : KMaxIterations + 1;
}

// The iteration count of a password-based encryption, or nullopt for a
// scheme whose cost is not an iteration count.
std::optional<long long> Iterations(const X509_ALGOR *alg)
{
  if (!alg)
    return std::nullopt;
  const ASN1_OBJECT *oid = nullptr;
  int ptype = 0;
  const void *pval = nullptr;
  X509_ALGOR_get0(&oid, &ptype, &pval, alg);
  if (ptype != V_ASN1_SEQUENCE)
    return std::nullopt;
  const auto *param = static_cast<const ASN1_STRING *>(pval);
  std::optional<long long> n;
  if (OBJ_obj2nid(oid) == NID_pbes2) {
    auto *pbe2 = static_cast<PBE2PARAM *>(ASN1_item_unpack(param, ASN1_ITEM_rptr(PBE2PARAM)));
    if (!pbe2)
      return std::nullopt;
    const ASN1_OBJECT *kdf = nullptr;
    int kdfType = 0;
    const void *kdfParam = nullptr;
    X509_ALGOR_get0(&kdf, &kdfType, &kdfParam, pbe2->keyfunc);
    if (OBJ_obj2nid(kdf) == NID_id_pbkdf2 && kdfType == V_ASN1_SEQUENCE) {
      auto *p = static_cast<PBKDF2PARAM *>(ASN1_item_unpack(
          static_cast<const ASN1_STRING *>(kdfParam), ASN1_ITEM_rptr(PBKDF2PARAM)));
      if (p)
        n = IntegerValue(p->iter, 1);
      PBKDF2PARAM_free(p);
    }
    PBE2PARAM_free(pbe2);
    return n;
  }
  auto *pbe = static_cast<PBEPARAM *>(ASN1_item_unpack(param, ASN1_ITEM_rptr(PBEPARAM)));
  if (pbe)
    n = IntegerValue(pbe->iter, 1);
  PBEPARAM_free(pbe);
  return n;
}

// A password candidate: null stands for "no password", distinct from "".
struct Pass
{
  const char *Text;
};

struct Bags
{
  KeyPtr Key;
  std::vector<CertPtr> Certs;
};

enum class Step { Ok, DecryptFailed, TooManyIterations };

bool TooCostly(const X509_ALGOR *alg, long long &count)
{
  const std::optional<long long> n = Iterations(alg);
  if (n && (*n > KMaxIterations || *n < 0)) {
    count = *n;
    return true;
  }
  return false;
}

Step CollectBags(const STACK_OF(PKCS12_SAFEBAG) * bags, Pass pass, Bags &out, long long &count,
                 int depth = 0)
{
  for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
    const PKCS12_SAFEBAG *bag = sk_PKCS12_SAFEBAG_value(bags, i);
    switch (PKCS12_SAFEBAG_get_nid(bag)) {
    case NID_keyBag:
      if (!out.Key) {
        out.Key.reset(EVP_PKCS82PKEY(PKCS12_SAFEBAG_get0_p8inf(bag)));
        if (!out.Key)
          return Step::DecryptFailed;
      }
      break;
    case NID_pkcs8ShroudedKeyBag: {
      if (out.Key)
        break;
      const X509_ALGOR *alg = nullptr;
      X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &alg, nullptr);
      if (TooCostly(alg, count))
        return Step::TooManyIterations;
      PKCS8_PRIV_KEY_INFO *p8 = PKCS12_decrypt_skey(bag, pass.Text, -1);
      if (!p8)
        return Step::DecryptFailed;
      out.Key.reset(EVP_PKCS82PKEY(p8));
      PKCS8_PRIV_KEY_INFO_free(p8);
      if (!out.Key)
        return Step::DecryptFailed;
      break;
    }
    case NID_certBag:
      if (PKCS12_SAFEBAG_get_bag_nid(bag) == NID_x509Certificate) {
        CertPtr c(PKCS12_SAFEBAG_get1_cert(bag));
        if (!c)
          return Step::DecryptFailed;
        out.Certs.push_back(std::move(c));
      }
      break;
    case NID_safeContentsBag:
      // Nesting deeper than a file needs is a damaged or hostile one.
      if (depth > 8)
        return Step::DecryptFailed;
      if (Step s = CollectBags(PKCS12_SAFEBAG_get0_safes(bag), pass, out, count, depth + 1);
          s != Step::Ok)
        return s;
      break;
    default:
      break;
    }
  }
  return Step::Ok;
}

Step Unpack(PKCS12 *p12, Pass pass, Bags &out, long long &count)
{
  STACK_OF(PKCS7) *safes = PKCS12_unpack_authsafes(p12);
  if (!safes)
    return Step::DecryptFailed;
  Step step = Step::Ok;
  for (int i = 0; step == Step::Ok && i < sk_PKCS7_num(safes); ++i) {
    PKCS7 *p7 = sk_PKCS7_value(safes, i);
    STACK_OF(PKCS12_SAFEBAG) *bags = nullptr;
    switch (OBJ_obj2nid(p7->type)) {
    case NID_pkcs7_data:
      bags = PKCS12_unpack_p7data(p7);
      break;
    case NID_pkcs7_encrypted:
      if (p7->d.encrypted && p7->d.encrypted->enc_data &&
          TooCostly(p7->d.encrypted->enc_data->algorithm, count)) {
        step = Step::TooManyIterations;
        continue;
      }
      bags = PKCS12_unpack_p7encdata(p7, pass.Text, -1);
      break;
    default:
      continue;
    }
    if (!bags) {
      step = Step::DecryptFailed;
      continue;
    }
    step = CollectBags(bags, pass, out, count);
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  }
  sk_PKCS7_pop_free(safes, PKCS7_free);
  return step;
}

// The bags sorted as PKCS12_parse sorts them: the certificate of the key,
// and the others.
void Sort(Bags &bags, Contents &out)
{
  out.Key = std::move(bags.Key);
  for (CertPtr &c : bags.Certs) {
    if (out.Key && !out.Cert) {
      ERR_set_mark();
      const bool mine = X509_check_private_key(c.get(), out.Key.get()) == 1;
      ERR_pop_to_mark();
      if (mine) {
        out.Cert = std::move(c);
        continue;
      }
    }
    out.Ca.push_back(std::move(c));
  }
  out.Result = out.Cert ? Status::Ok : Status::NoCertificate;
}

struct P12Free
{
  void operator()(PKCS12 *p) const { PKCS12_free(p); }
};

} // namespace

Contents Read(std::span<const uint8_t> data, const std::string &password)
{
  Contents out;
  UseContext use;
  ERR_clear_error();
  const unsigned char *p = data.data();
  std::unique_ptr<PKCS12, P12Free> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(data.size())));
  if (!p12) {
    ERR_clear_error();
    out.Result = Status::NotPkcs12;
    return out;
  }
  std::vector<Pass> candidates;
  if (!password.empty())
    candidates.push_back({password.c_str()});

  if (PKCS12_mac_present(p12.get())) {
    const ASN1_INTEGER *iter = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &iter, p12.get());
    const long long n = IntegerValue(iter, 1);
    if (n > KMaxIterations || n < 0) {
      out.Result = Status::TooManyIterations;
      out.Iterations = n;
      return out;
    }
    if (password.empty())
      candidates = {{nullptr}, {""}};
    std::optional<Pass> verified;
    for (Pass c : candidates) {
      ERR_clear_error();
      if (PKCS12_verify_mac(p12.get(), c.Text, -1)) {
        verified = c;
        break;
      }
      // A MAC that cannot be computed at all is not a matter of passwords.
      if (ERR_peek_error()) {
        out.Detail = Reason("cannot compute the MAC");
        out.Result = Status::Failed;
        return out;
      }
    }
    if (!verified) {
      out.Result = Status::WrongPassword;
      return out;
    }
    Bags bags;
    switch (Unpack(p12.get(), *verified, bags, out.Iterations)) {
    case Step::Ok:
      Sort(bags, out);
      break;
    case Step::TooManyIterations:
      out.Result = Status::TooManyIterations;
      break;
    case Step::DecryptFailed:
      out.Detail = Reason("cannot decode");
      out.Result = Status::Failed;
      break;
    }
    return out;
  }

  candidates.push_back({nullptr});
  candidates.push_back({""});
  for (Pass c : candidates) {
    Bags bags;
    ERR_clear_error();
    switch (Unpack(p12.get(), c, bags, out.Iterations)) {
    case Step::Ok:
      Sort(bags, out);
      return out;
    case Step::TooManyIterations:
      out.Result = Status::TooManyIterations;
      return out;
    case Step::DecryptFailed:
      out.Detail = Reason("cannot decode");
      break;
    }
  }
  out.Result = Status::Undecryptable;
  return out;
}

} // namespace kwpkcs12
