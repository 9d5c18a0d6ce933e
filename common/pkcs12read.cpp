#include "common/pkcs12read.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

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

constexpr long long KCap = std::numeric_limits<long long>::max();

long long IntegerValue(const ASN1_INTEGER *i, long long absent)
{
  if (!i)
    return absent;
  int64_t v = 0;
  // Too large for 64 bits counts as the largest.
  if (ASN1_INTEGER_get_int64(&v, i))
    return v;
  return i->type == V_ASN1_NEG_INTEGER ? std::numeric_limits<long long>::min() : KCap;
}

long long Times(long long a, long long b)
{
  return b != 0 && a > KCap / b ? KCap : a * b;
}

// What a file asks to be derived, summed as it is met. The sum saturates:
// past the budget only the refusal matters.
struct Tally
{
  long long Cost = 0;
  long long Single = 0; // the first derivation above its own bound
  bool Damaged = false;
  long long DamagedCount = 0;
  std::string DamagedScrypt; // scrypt parameters no implementation takes
  std::string Over;          // scrypt parameters out of bounds
  std::string OverMemory;    // the memory they need, in bytes

  void Add(long long n) { Cost = n > KCap - Cost ? KCap : Cost + n; }
  void Derivation(long long cost)
  {
    if (cost > KMaxDerivationCost && !Single)
      Single = cost;
    Add(cost);
  }
  // An iteration count of a derivation whose every round costs `weight`.
  void Rounds(long long n, long long weight)
  {
    if (n < 1) {
      if (!Damaged)
        DamagedCount = n;
      Damaged = true;
      return;
    }
    Derivation(Times(n, weight));
  }
  bool Refused() const { return Damaged || !Over.empty() || Single || Cost > KMaxCost; }
};

// A round of a digest against one of HMAC-SHA-256: those of 64-byte blocks
// (SHA-1, SHA-256, MD5) cost about as much, SHA-512 and any other twice.
long long Weight(const EVP_MD *md)
{
  return md && EVP_MD_get_block_size(md) == 64 ? 1 : 2;
}

// Blocks of the digest's size that `bytes` of derived output need; each
// block runs the whole count.
long long Blocks(int bytes, const EVP_MD *md)
{
  const int size = md ? EVP_MD_get_size(md) : 20;
  return bytes <= 0 || size <= 0 ? 1 : (bytes + size - 1) / size;
}

// The PBEs of PKCS#12 itself (its KDF of appendix B): key and IV derived apart.
bool Pkcs12Pbe(int nid)
{
  switch (nid) {
  case NID_pbe_WithSHA1And128BitRC4:
  case NID_pbe_WithSHA1And40BitRC4:
  case NID_pbe_WithSHA1And3_Key_TripleDES_CBC:
  case NID_pbe_WithSHA1And2_Key_TripleDES_CBC:
  case NID_pbe_WithSHA1And128BitRC2_CBC:
  case NID_pbe_WithSHA1And40BitRC2_CBC:
    return true;
  default:
    return false;
  }
}

// The compiler's own 128-bit type: the memory scrypt asks for can pass 2^64.
__extension__ typedef unsigned __int128 UInt128;

std::string Decimal(UInt128 v)
{
  std::string out;
  do {
    out.insert(out.begin(), char('0' + int(v % 10)));
    v /= 10;
  } while (v);
  return out;
}

void ScryptCost(const ASN1_STRING *param, Tally &t)
{
  auto *s = static_cast<SCRYPT_PARAMS *>(ASN1_item_unpack(param, ASN1_ITEM_rptr(SCRYPT_PARAMS)));
  if (!s)
    return; // OpenSSL refuses it without deriving
  const long long n = IntegerValue(s->costParameter, 0), r = IntegerValue(s->blockSize, 0),
                  p = IntegerValue(s->parallelizationParameter, 0);
  SCRYPT_PARAMS_free(s);
  const std::string params =
      "scrypt N=" + std::to_string(n) + " r=" + std::to_string(r) + " p=" + std::to_string(p);
  // What scrypt itself allows (and OpenSSL checks before it derives): N a
  // power of 2 above 1 and below 2^(16*r), r and p at least 1, r*p below
  // 2^30. No password opens a file that asks for more: it is damaged.
  constexpr long long KMaxRp = (1ll << 30) - 1;
  if (n < 2 || (n & (n - 1)) != 0 || r < 1 || p < 1 || p > KMaxRp / r ||
      (r <= 3 && n >= 1ll << (16 * r))) {
    if (!t.Damaged)
      t.DamagedScrypt = params;
    t.Damaged = true;
    return;
  }
  // The memory as OpenSSL counts it before it derives: the block B of
  // 128*r*p bytes and V, X and T of 128*r*(N+2) bytes. Exact: r*p is
  // below 2^30 and N below 2^63.
  const UInt128 memory = UInt128(128 * r) * UInt128((unsigned long long)n + 2 + p);
  if (n > KMaxScryptN || r > KMaxScryptR || p > KMaxScryptP || memory > UInt128(KMaxScryptMemory)) {
    if (t.Over.empty()) {
      t.Over = params;
      t.OverMemory = Decimal(memory);
    }
    return;
  }
  t.Derivation(n * r * p);
}

void Pbkdf2Cost(const ASN1_STRING *param, const X509_ALGOR *cipher, Tally &t)
{
  auto *p = static_cast<PBKDF2PARAM *>(ASN1_item_unpack(param, ASN1_ITEM_rptr(PBKDF2PARAM)));
  if (!p)
    return;
  // HMAC-SHA-1 unless the parameters name another PRF.
  int prf = NID_hmacWithSHA1;
  if (p->prf) {
    const ASN1_OBJECT *oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, p->prf);
    prf = OBJ_obj2nid(oid);
  }
  int mdNid = NID_undef;
  EVP_PBE_find(EVP_PBE_TYPE_PRF, prf, nullptr, &mdNid, nullptr);
  const EVP_MD *md = mdNid == NID_undef ? nullptr : EVP_get_digestbynid(mdNid);
  // The key is as long as the cipher's; OpenSSL refuses a stated length
  // that differs. Unknown, it counts as 32 bytes.
  int keyLen = 32;
  if (p->keylength)
    keyLen = int(std::clamp<long long>(IntegerValue(p->keylength, 32), 1, 1 << 16));
  else if (cipher) {
    const ASN1_OBJECT *oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, cipher);
    if (const EVP_CIPHER *c = EVP_get_cipherbyobj(oid))
      keyLen = EVP_CIPHER_get_key_length(c);
  }
  t.Rounds(IntegerValue(p->iter, 1), Times(Weight(md), Blocks(keyLen, md)));
  PBKDF2PARAM_free(p);
}

// The cost of one password-based encryption; a scheme of no known cost
// derives nothing (OpenSSL refuses it).
void AlgCost(const X509_ALGOR *alg, Tally &t)
{
  if (!alg)
    return;
  const ASN1_OBJECT *oid = nullptr;
  int ptype = 0;
  const void *pval = nullptr;
  X509_ALGOR_get0(&oid, &ptype, &pval, alg);
  if (ptype != V_ASN1_SEQUENCE)
    return;
  const auto *param = static_cast<const ASN1_STRING *>(pval);
  const int nid = OBJ_obj2nid(oid);
  if (nid == NID_pbes2) {
    auto *pbe2 = static_cast<PBE2PARAM *>(ASN1_item_unpack(param, ASN1_ITEM_rptr(PBE2PARAM)));
    if (!pbe2)
      return;
    const ASN1_OBJECT *kdf = nullptr;
    int kdfType = 0;
    const void *kdfParam = nullptr;
    X509_ALGOR_get0(&kdf, &kdfType, &kdfParam, pbe2->keyfunc);
    const auto *kp = static_cast<const ASN1_STRING *>(kdfParam);
    if (kdfType == V_ASN1_SEQUENCE && OBJ_obj2nid(kdf) == NID_id_pbkdf2)
      Pbkdf2Cost(kp, pbe2->encryption, t);
    else if (kdfType == V_ASN1_SEQUENCE && OBJ_obj2nid(kdf) == NID_id_scrypt)
      ScryptCost(kp, t);
    PBE2PARAM_free(pbe2);
    return;
  }
  auto *pbe = static_cast<PBEPARAM *>(ASN1_item_unpack(param, ASN1_ITEM_rptr(PBEPARAM)));
  if (!pbe)
    return;
  int cipherNid = NID_undef, mdNid = NID_undef;
  EVP_PBE_find(EVP_PBE_TYPE_OUTER, nid, &cipherNid, &mdNid, nullptr);
  const EVP_MD *md = mdNid == NID_undef ? nullptr : EVP_get_digestbynid(mdNid);
  long long blocks = 1; // PKCS#5 v1: key and IV from one digest
  if (Pkcs12Pbe(nid)) {
    const EVP_CIPHER *c = cipherNid == NID_undef ? nullptr : EVP_get_cipherbynid(cipherNid);
    blocks = Blocks(c ? EVP_CIPHER_get_key_length(c) : 24, md);
    if (!c || EVP_CIPHER_get_iv_length(c) > 0)
      blocks += Blocks(c ? EVP_CIPHER_get_iv_length(c) : 8, md);
  }
  t.Rounds(IntegerValue(pbe->iter, 1), Times(Weight(md), blocks));
  PBEPARAM_free(pbe);
}

// The MAC's key, derived by the KDF of PKCS#12 as long as its digest.
void MacCost(PKCS12 *p12, Tally &t)
{
  const X509_ALGOR *alg = nullptr;
  const ASN1_INTEGER *iter = nullptr;
  PKCS12_get0_mac(nullptr, &alg, nullptr, &iter, p12);
  const ASN1_OBJECT *oid = nullptr;
  if (alg)
    X509_ALGOR_get0(&oid, nullptr, nullptr, alg);
  const EVP_MD *md = oid ? EVP_get_digestbyobj(oid) : nullptr;
  t.Rounds(IntegerValue(iter, 1), Weight(md));
}

// Nesting deeper than a file needs is a damaged or hostile one.
constexpr int KMaxDepth = 8;

void BagsCost(const STACK_OF(PKCS12_SAFEBAG) * bags, Tally &t, int depth = 0)
{
  for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
    const PKCS12_SAFEBAG *bag = sk_PKCS12_SAFEBAG_value(bags, i);
    switch (PKCS12_SAFEBAG_get_nid(bag)) {
    case NID_pkcs8ShroudedKeyBag: {
      const X509_ALGOR *alg = nullptr;
      X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &alg, nullptr);
      AlgCost(alg, t);
      break;
    }
    case NID_safeContentsBag:
      if (depth <= KMaxDepth)
        BagsCost(PKCS12_SAFEBAG_get0_safes(bag), t, depth + 1);
      break;
    default:
      break;
    }
  }
}

// Everything the file shows before a key is derived, for one password: the
// MAC, the encrypted parts and the keys outside them.
void FileCost(PKCS12 *p12, Tally &t)
{
  if (PKCS12_mac_present(p12))
    MacCost(p12, t);
  STACK_OF(PKCS7) *safes = PKCS12_unpack_authsafes(p12);
  for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
    PKCS7 *p7 = sk_PKCS7_value(safes, i);
    switch (OBJ_obj2nid(p7->type)) {
    case NID_pkcs7_data:
      if (STACK_OF(PKCS12_SAFEBAG) *bags = PKCS12_unpack_p7data(p7)) {
        BagsCost(bags, t);
        sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
      }
      break;
    case NID_pkcs7_encrypted:
      if (p7->d.encrypted && p7->d.encrypted->enc_data)
        AlgCost(p7->d.encrypted->enc_data->algorithm, t);
      break;
    default:
      break;
    }
  }
  sk_PKCS7_pop_free(safes, PKCS7_free);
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

enum class Step { Ok, DecryptFailed, TooCostly, Cancelled };

// One attempt at the contents under one password. Every derivation it makes
// is counted in the read's one tally right before it is made; keys inside an
// encrypted part are seen only then.
struct Attempt
{
  Pass P;
  Tally &Spent;
  const std::function<bool()> &Stop;
  bool Stopped() const { return Stop && Stop(); }
  // False when the derivation of alg would pass a bound.
  bool Charge(const X509_ALGOR *alg)
  {
    AlgCost(alg, Spent);
    return !Spent.Refused();
  }
};

Step CollectBags(const STACK_OF(PKCS12_SAFEBAG) * bags, Attempt &a, Bags &out, int depth = 0)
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
      if (!a.Charge(alg))
        return Step::TooCostly;
      if (a.Stopped())
        return Step::Cancelled;
      PKCS8_PRIV_KEY_INFO *p8 = PKCS12_decrypt_skey(bag, a.P.Text, -1);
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
      if (depth > KMaxDepth)
        return Step::DecryptFailed;
      if (Step s = CollectBags(PKCS12_SAFEBAG_get0_safes(bag), a, out, depth + 1); s != Step::Ok)
        return s;
      break;
    default:
      break;
    }
  }
  return Step::Ok;
}

Step Unpack(PKCS12 *p12, Attempt &a, Bags &out)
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
      if (!a.Charge(p7->d.encrypted && p7->d.encrypted->enc_data
                        ? p7->d.encrypted->enc_data->algorithm
                        : nullptr)) {
        step = Step::TooCostly;
        continue;
      }
      if (a.Stopped()) {
        step = Step::Cancelled;
        continue;
      }
      bags = PKCS12_unpack_p7encdata(p7, a.P.Text, -1);
      break;
    default:
      continue;
    }
    if (!bags) {
      step = Step::DecryptFailed;
      continue;
    }
    step = CollectBags(bags, a, out);
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  }
  sk_PKCS7_pop_free(safes, PKCS7_free);
  return step;
}

// Whether the key signs what the certificate's public key verifies: a key
// whose public half was left whole while its private part is damaged
// matches the certificate, yet signs nothing of use.
bool SignsForCertificate(EVP_PKEY *key, X509 *cert)
{
  EVP_PKEY *pub = X509_get0_pubkey(cert);
  if (!pub)
    return false;
  const char *md =
      EVP_PKEY_is_a(key, "ED25519") || EVP_PKEY_is_a(key, "ED448") ? nullptr : "SHA256";
  static const unsigned char msg[] = "kwpkcs12: a test of the key";
  std::vector<unsigned char> sig;
  size_t len = 0;
  EVP_MD_CTX *s = EVP_MD_CTX_new();
  bool ok = s && EVP_DigestSignInit_ex(s, nullptr, md, nullptr, nullptr, key, nullptr) == 1 &&
            EVP_DigestSign(s, nullptr, &len, msg, sizeof msg) == 1;
  if (ok) {
    sig.resize(len);
    ok = EVP_DigestSign(s, sig.data(), &len, msg, sizeof msg) == 1;
  }
  EVP_MD_CTX_free(s);
  if (!ok)
    return false;
  EVP_MD_CTX *v = EVP_MD_CTX_new();
  ok = v && EVP_DigestVerifyInit_ex(v, nullptr, md, nullptr, nullptr, pub, nullptr) == 1 &&
       EVP_DigestVerify(v, sig.data(), len, msg, sizeof msg) == 1;
  EVP_MD_CTX_free(v);
  return ok;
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
  if (!out.Cert) {
    out.Result = Status::NoCertificate;
    return;
  }
  ERR_set_mark();
  const bool usable = SignsForCertificate(out.Key.get(), out.Cert.get());
  ERR_pop_to_mark();
  out.Result = usable ? Status::Ok : Status::KeyUnusable;
  if (!usable) {
    out.Key.reset();
    out.Cert.reset();
    out.Ca.clear();
  }
}

void Refuse(const Tally &t, Contents &out)
{
  out.Result = t.Damaged ? Status::Damaged : Status::TooCostly;
  out.Cost = t.Damaged ? t.DamagedCount : t.Cost;
  out.Detail = t.Damaged ? t.DamagedScrypt : t.Over;
  out.Memory = t.Damaged ? std::string() : t.OverMemory;
  // The sum is the reason where it is over too.
  out.Single = t.Damaged || !t.Over.empty() || t.Cost > KMaxCost ? 0 : t.Single;
}

struct P12Free
{
  void operator()(PKCS12 *p) const { PKCS12_free(p); }
};

} // namespace

Contents Read(std::span<const uint8_t> data, const std::string &password,
              const std::function<bool()> &Stop)
{
  Contents out;
  if (data.size() > KMaxFileSize) {
    out.Result = Status::TooLarge;
    return out;
  }
  UseContext use;
  ERR_clear_error();
  const unsigned char *p = data.data();
  std::unique_ptr<PKCS12, P12Free> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(data.size())));
  if (!p12) {
    ERR_clear_error();
    out.Result = Status::NotPkcs12;
    return out;
  }
  Tally shown;
  FileCost(p12.get(), shown);
  ERR_clear_error();
  if (shown.Refused()) {
    Refuse(shown, out);
    return out;
  }
  // What the whole read has derived so far, every password and part.
  Tally spent;
  auto stopped = [&Stop] { return Stop && Stop(); };
  // What an attempt at the contents ended with.
  auto finish = [&out, &spent](Step step, Bags &bags) {
    switch (step) {
    case Step::Ok:
      Sort(bags, out);
      return true;
    case Step::TooCostly:
      Refuse(spent, out);
      return true;
    case Step::Cancelled:
      out.Result = Status::Cancelled;
      return true;
    case Step::DecryptFailed:
      out.Detail = Reason("cannot decode");
      break;
    }
    return false;
  };

  std::vector<Pass> candidates;
  if (!password.empty())
    candidates.push_back({password.c_str()});

  if (PKCS12_mac_present(p12.get())) {
    if (password.empty())
      candidates = {{nullptr}, {""}};
    std::optional<Pass> verified;
    for (Pass c : candidates) {
      MacCost(p12.get(), spent);
      if (spent.Refused()) {
        Refuse(spent, out);
        return out;
      }
      if (stopped()) {
        out.Result = Status::Cancelled;
        return out;
      }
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
    Attempt a{*verified, spent, Stop};
    if (!finish(Unpack(p12.get(), a, bags), bags))
      out.Result = Status::Failed;
    return out;
  }

  candidates.push_back({nullptr});
  candidates.push_back({""});
  for (Pass c : candidates) {
    Bags bags;
    ERR_clear_error();
    Attempt a{c, spent, Stop};
    if (finish(Unpack(p12.get(), a, bags), bags))
      return out;
  }
  out.Result = Status::Undecryptable;
  return out;
}

} // namespace kwpkcs12
