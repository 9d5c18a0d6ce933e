/*
 * Turns a document and a list of options into a filled signature record, and writes such records
 * as XML text. The options and the root's namespaces gather in one SignOptions that the builder
 * functions read. Key info and XAdES properties are made first, then the digests in SignedInfo,
 * and the signature over SignedInfo last. The Write methods also produce the text that is digested
 * and signed, so changing one can change the signature.
 */
#include "xmldsig/signature.h"

#include "xmldsig/xmlsupport.h"

namespace xmldsig {

using ksef2api::Fail;

// ---- writer ---------------------------------------------------------------

void XmlWriter::CloseTag()
{
  // The start tag stays open after Start so that Attr can still add to it; the next Start, Text or
  // End closes it, once.
  if (FTagOpen) {
    FOut += '>';
    FTagOpen = false;
  }
}

XmlWriter &XmlWriter::Start(std::string_view name)
{
  CloseTag();
  FOut += '<';
  FOut += name;
  FOpen.emplace_back(name);
  FTagOpen = true;
  return *this;
}

// Call it only straight after Start or another Attr; FTagOpen is not checked, and later the
// attribute would land in the content.
XmlWriter &XmlWriter::Attr(std::string_view name, std::string_view value)
{
  FOut += ' ';
  FOut += name;
  FOut += "=\"";
  FOut += EscapeAttr(value);
  FOut += '"';
  return *this;
}

XmlWriter &XmlWriter::Text(std::string_view text)
{
  CloseTag();
  FOut += EscapeText(text);
  return *this;
}

// Closes the innermost open element. Each call needs an unmatched Start, since back() and
// pop_back() on an empty vector are undefined.
XmlWriter &XmlWriter::End()
{
  CloseTag();
  FOut += "</";
  FOut += FOpen.back();
  FOut += '>';
  FOpen.pop_back();
  return *this;
}

XmlWriter &XmlWriter::Leaf(std::string_view name, std::string_view text)
{
  return Start(name).Text(text).End();
}

// ---- records ----------------------------------------------------------------

void AlgorithmMethod::Write(XmlWriter &w, std::string_view name) const
{
  w.Start(name).Attr("Algorithm", Algorithm).End();
}

void Transforms::Write(XmlWriter &w) const
{
  w.Start("ds:Transforms");
  for (const AlgorithmMethod &t : Transform)
    t.Write(w, "ds:Transform");
  w.End();
}

void Reference::Write(XmlWriter &w) const
{
  w.Start("ds:Reference");
  if (!Id.empty())
    w.Attr("Id", Id);
  if (!Type.empty())
    w.Attr("Type", Type);
  // An empty URI means the document that holds the signature, while a missing attribute would
  // leave the target open, so this one has no emptiness check.
  w.Attr("URI", URI);
  Transforms.Write(w);
  DigestMethod.Write(w, "ds:DigestMethod");
  w.Leaf("ds:DigestValue", DigestValue);
  w.End();
}

void SignedInfo::Write(XmlWriter &w) const
{
  w.Start("ds:SignedInfo");
  CanonicalizationMethod.Write(w, "ds:CanonicalizationMethod");
  SignatureMethod.Write(w, "ds:SignatureMethod");
  for (const xmldsig::Reference &r : Reference)
    r.Write(w);
  w.End();
}

void Value::Write(XmlWriter &w) const
{
  w.Start("ds:SignatureValue").Attr("Id", Id).Text(Text).End();
}

void X509Data::Write(XmlWriter &w) const
{
  w.Start("ds:X509Data");
  for (const std::string &c : X509Certificate)
    w.Leaf("ds:X509Certificate", c);
  w.End();
}

void KeyInfo::Write(XmlWriter &w) const
{
  w.Start("ds:KeyInfo").Attr("Id", Id);
  X509Data.Write(w);
  w.End();
}

void Digest::Write(XmlWriter &w) const
{
  w.Start("xades:CertDigest");
  DigestMethod.Write(w, "ds:DigestMethod");
  w.Leaf("ds:DigestValue", DigestValue);
  w.End();
}

void IssuerSerial::Write(XmlWriter &w) const
{
  w.Start("xades:IssuerSerial");
  w.Leaf("ds:X509IssuerName", X509IssuerName);
  w.Leaf("ds:X509SerialNumber", X509SerialNumber);
  w.End();
}

void SigningCertificate::Write(XmlWriter &w) const
{
  w.Start("xades:SigningCertificate").Start("xades:Cert");
  CertDigest.Write(w);
  IssuerSerial.Write(w);
  w.End().End();
}

void Roles::Write(XmlWriter &w) const
{
  w.Start("xades:ClaimedRoles").Leaf("xades:ClaimedRole", ClaimedRole).End();
}

void SignerRole::Write(XmlWriter &w) const
{
  w.Start("xades:SignerRole");
  ClaimedRoles.Write(w);
  w.End();
}

void SignedSignatureProperties::Write(XmlWriter &w) const
{
  w.Start("xades:SignedSignatureProperties");
  w.Leaf("xades:SigningTime", SigningTime);
  SigningCertificate.Write(w);
  if (SignerRole)
    SignerRole->Write(w);
  w.End();
}

// Uses the xades and ds prefixes without declaring them; QualifyingProperties and Signature do
// that further up. Text marshalled from this record alone needs both bindings supplied.
void SignedProperties::Write(XmlWriter &w) const
{
  w.Start("xades:SignedProperties").Attr("Id", Id);
  SignedSignatureProperties.Write(w);
  w.End();
}

void QualifyingProperties::Write(XmlWriter &w) const
{
  w.Start("xades:QualifyingProperties").Attr("xmlns:xades", XMLNS).Attr("Target", Target);
  SignedProperties.Write(w);
  w.End();
}

void Object::Write(XmlWriter &w) const
{
  w.Start("ds:Object");
  QualifyingProperties.Write(w);
  w.End();
}

void Signature::Write(XmlWriter &w) const
{
  w.Start(ElementName).Attr("xmlns:ds", XMLNS).Attr("Id", ID);
  SignedInfo.Write(w);
  SignatureValue.Write(w);
  KeyInfo.Write(w);
  if (Object)
    Object->Write(w);
  w.End();
}

std::string Signature::Marshal() const
{
  // The qualified name is needed because the member Marshal hides the free template of the same
  // name.
  return xmldsig::Marshal(*this);
}

// ---- options ------------------------------------------------------------------

Option WithCertificate(Certificate cert)
{
  return [cert = std::move(cert)](SignOptions &o) -> Status {
    o.Certificate = cert;
    return {};
  };
}

Option WithSigner(std::shared_ptr<xmldsig::Signer> signer)
{
  return [signer = std::move(signer)](SignOptions &o) -> Status {
    if (!signer)
      return Fail("nil signer provided");
    o.Signer = signer;
    return {};
  };
}

Option WithXAdES(XAdESConfig config)
{
  return [config = std::move(config)](SignOptions &o) -> Status {
    o.XAdES = config;
    return {};
  };
}

Option WithClock(xmldsig::Clock clock)
{
  return [clock = std::move(clock)](SignOptions &o) -> Status {
    // An empty std::function would throw std::bad_function_call when buildQualifyingProperties
    // asks for the time.
    if (!clock)
      return Fail("nil clock provided");
    o.Clock = clock;
    return {};
  };
}

// ---- signing ------------------------------------------------------------------

namespace {

bool IsEcdsa(const Certificate &c)
{
  return KindOf(X509_get0_pubkey(c.Cert.get())) == KeyKind::Ecdsa;
}

// Collects the prefixed namespaces declared on the root element itself, for the document digest;
// declarations on deeper elements are not visited. The root cannot be null, since ParseXml refuses
// a document without one.
Status addRootNamespaces(std::string_view document, SignOptions &o)
{
  auto doc = ParseXml(document);
  if (!doc)
    return std::unexpected(doc.error().Wrap("reading source data"));
  xmlNode *root = xmlDocGetRootElement(doc->get());
  for (xmlNs *ns = root->nsDef; ns; ns = ns->next) {
    if (!ns->prefix)
      continue; // the default declaration is not recorded
    o.Namespaces[reinterpret_cast<const char *>(ns->prefix)] =
        ns->href ? reinterpret_cast<const char *>(ns->href) : "";
  }
  return {};
}

// Needs o.Certificate and o.XAdES set. signatureId must be the ID written on the signature
// element, because Target points to it: Signature-7 gives #Signature-7.
xmldsig::Object buildQualifyingProperties(const SignOptions &o, const std::string &signatureId)
{
  const Certificate &c = *o.Certificate;
  xmldsig::Object obj;
  QualifyingProperties &qp = obj.QualifyingProperties;
  qp.XMLNS = XadesNamespace;
  qp.Target = "#" + signatureId;
  qp.SignedProperties.Id = "xades-" + o.DocumentId;
  SignedSignatureProperties &ssp = qp.SignedProperties.SignedSignatureProperties;
  ssp.SigningTime = FormatSigningTime(o.Clock());
  ssp.SigningCertificate.CertDigest.DigestMethod.Algorithm = AlgSha256;
  ssp.SigningCertificate.CertDigest.DigestValue = c.Fingerprint();
  ssp.SigningCertificate.IssuerSerial.X509IssuerName = NameToRfc4514(c.Issuer);
  ssp.SigningCertificate.IssuerSerial.X509SerialNumber = SerialDecimal(c.Cert.get());
  // With an empty role the optional stays unset and no xades:SignerRole element is written.
  if (!o.XAdES->Role.empty())
    ssp.SignerRole = SignerRole{Roles{o.XAdES->Role}};
  return obj;
}

KeyInfo buildKeyInfo(const SignOptions &o)
{
  KeyInfo ki;
  ki.Id = "Certificate-" + o.DocumentId;
  ki.X509Data.X509Certificate.push_back(NakedPEM(o.Certificate->Cert.get()));
  for (const X509Ptr &ca : o.Certificate->CaChain)
    ki.X509Data.X509Certificate.push_back(NakedPEM(ca.get()));
  return ki;
}

// Yields one reference for the document and, with XAdES, a second for the signed properties.
// s.ReferenceId and s.Object must be final by now.
Result<SignedInfo> buildSignedInfo(std::string_view document, const Signature &s,
                                   const SignOptions &o)
{
  SignedInfo si;
  si.CanonicalizationMethod.Algorithm = AlgExcC14N;
  // The algorithm follows the certificate's key even when an outside Signer signs, so that signer
  // must hold the matching private key.
  si.SignatureMethod.Algorithm = IsEcdsa(*o.Certificate) ? AlgEcdsaSha256 : AlgRsaSha256;

  auto docDigest = digestBytes(document, o.Namespaces);
  if (!docDigest)
    return std::unexpected(docDigest.error().Wrap("document digest"));
  Reference doc;
  doc.Id = s.ReferenceId;
  doc.URI = "";
  // The digest was taken before this signature was in the document. A verifier applies the
  // transforms in this order, removing the signature and then canonicalizing, to arrive at the
  // same bytes.
  doc.Transforms.Transform = {{std::string(AlgEnveloped)}, {std::string(AlgExcC14N)}};
  doc.DigestMethod.Algorithm = AlgSha256;
  doc.DigestValue = *docDigest;
  si.Reference.push_back(std::move(doc));

  if (s.Object) {
    const SignedProperties &sp = s.Object->QualifyingProperties.SignedProperties;
    // Marshalled alone, the fragment lacks its ancestors' declarations, so the two prefixes are
    // passed in as they will be in scope inside the finished signature.
    auto xadesDigest = digestExclusiveC14N(
        Marshal(sp), {{"ds", std::string(DsigNamespace)}, {"xades", std::string(XadesNamespace)}});
    if (!xadesDigest)
      return std::unexpected(xadesDigest.error().Wrap("xades digest"));
    Reference props;
    props.Type = TypeSignedProperties;
    props.URI = "#" + sp.Id;
    props.Transforms.Transform = {{std::string(AlgExcC14N)}};
    props.DigestMethod.Algorithm = AlgSha256;
    props.DigestValue = *xadesDigest;
    si.Reference.push_back(std::move(props));
  }
  return si;
}

// Signs the canonical form of SignedInfo, which must be complete and stay unchanged afterwards. An
// outside signer gets only the digest, while the certificate's own Sign gets the whole canonical
// text.
Result<Value> buildSignatureValue(const Signature &s, const SignOptions &o)
{
  auto canonical =
      canonicalizeExclusiveC14N(Marshal(s.SignedInfo), {{"ds", std::string(DsigNamespace)}});
  if (!canonical)
    return std::unexpected(canonical.error().Wrap("canonicalize SignedInfo"));

  std::string text;
  if (o.Signer) {
    std::vector<uint8_t> digest = makeHash(*canonical);
    auto sig = o.Signer->Sign(digest, Hash::SHA256);
    if (!sig)
      return std::unexpected(sig.error().Wrap("external signer failed"));
    std::vector<uint8_t> bytes = std::move(*sig);
    if (IsEcdsa(*o.Certificate)) {
      // XML signatures carry ECDSA as r and s side by side, each padded to the field size: on a
      // 256-bit curve 32 + 32 = 64 bytes, which become 88 Base64 characters.
      auto raw = EcdsaDerToRaw(bytes, EcdsaFieldSize(X509_get0_pubkey(o.Certificate->Cert.get())));
      if (raw)
        bytes = std::move(*raw); // a result that is not DER is taken as r||s already
    }
    text = Base64Encode(bytes);
  } else {
    auto sig = o.Certificate->Sign(*canonical);
    if (!sig)
      return std::unexpected(sig.error());
    text = std::move(*sig);
  }
  return Value{s.ID + "-SignatureValue", text};
}

Result<Signature> newSignature(std::string_view document, const std::vector<Option> &options)
{
  SignOptions o;
  // One identifier is shared by the Ids of a signature. It and the clock are set before the
  // options run, so WithClock can replace the default.
  o.DocumentId = NewUUIDv1();
  o.Clock = currentTime;
  for (const Option &opt : options) {
    if (auto st = opt(o); !st)
      return std::unexpected(st.error().Wrap("option"));
  }
  // A signer alone is not enough: the certificate also decides the algorithm and fills KeyInfo,
  // and the builders below dereference it unchecked.
  if (!o.Certificate || !o.Certificate->Cert)
    return Fail("cannot sign without a certificate");

  // Must run before buildSignedInfo, whose document digest reads o.Namespaces.
  if (auto st = addRootNamespaces(document, o); !st)
    return std::unexpected(st.error().Wrap("add root namespaces"));

  Signature s;
  s.ReferenceId = "Reference-" + o.DocumentId;
  s.ID = "Signature-" + o.DocumentId;
  s.XMLNS = DsigNamespace;
  // The object needs s.ID and must exist before buildSignedInfo, which digests its signed
  // properties.
  if (o.XAdES)
    s.Object = buildQualifyingProperties(o, s.ID);
  s.KeyInfo = buildKeyInfo(o);
  auto si = buildSignedInfo(document, s, o);
  if (!si)
    return std::unexpected(si.error().Wrap("signed info"));
  s.SignedInfo = std::move(*si);
  auto value = buildSignatureValue(s, o);
  if (!value)
    return std::unexpected(value.error().Wrap("signature value"));
  s.SignatureValue = std::move(*value);
  return s;
}

} // namespace

Result<Signature> Sign(std::string_view document, const std::vector<Option> &options)
{
  return newSignature(document, options);
}

} // namespace xmldsig
