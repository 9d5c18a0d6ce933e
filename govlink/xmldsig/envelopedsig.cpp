/*
 * Signs an XML document with an enveloped signature that is added to its root element.
 * SignEnveloped digests the canonical document, builds the Signature tree around that digest,
 * canonicalises SignedInfo in place, signs it with SignDigest and fills in SignatureValue before
 * writing the root out. The order is fixed: the digest must be taken before the tree changes, and
 * SignedInfo must be complete before it is signed. Both canonical forms come from C14N11, with
 * InSubtree choosing the nodes.
 */
#include "xmldsig/envelopedsig.h"

#include "xmldsig/c14n.h"
#include "xmldsig/signature.h"
#include "xmldsig/xmlsupport.h"

#include <libxml/c14n.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

namespace xmldsig {

using ksef2api::Fail;

namespace {

const xmlChar *X(const char *s)
{
  return reinterpret_cast<const xmlChar *>(s);
}

// Visible when the node (or, for a namespace node, its element) lies in the
// subtree of the target element; a null target shows the whole document.
int InSubtree(void *target, xmlNodePtr node, xmlNodePtr parent)
{
  if (!target)
    return 1;
  // A namespace node is an xmlNs without a parent link to climb, so the search starts at the
  // element it is reported for. Declarations made on ancestors therefore count as well: the ds
  // declaration on Signature appears in the canonical SignedInfo.
  xmlNodePtr n = (node && node->type != XML_NAMESPACE_DECL) ? node : parent;
  for (; n; n = n->parent)
    if (n == static_cast<xmlNodePtr>(target))
      return 1;
  return 0;
}

Result<std::string> C14N11(xmlDocPtr doc, xmlNodePtr subtree)
{
  XmlErrorCapture capture;
  xmlOutputBufferPtr buf = xmlAllocOutputBuffer(nullptr);
  if (!buf)
    return Fail("out of memory");
  int rc = xmlC14NExecute(doc, InSubtree, subtree, XML_C14N_1_1, nullptr, 0, buf);
  std::string out;
  // The text is copied out before xmlOutputBufferClose, which frees the buffer together with its
  // content.
  if (rc >= 0)
    out.assign(reinterpret_cast<const char *>(xmlOutputBufferGetContent(buf)),
               xmlOutputBufferGetSize(buf));
  xmlOutputBufferClose(buf);
  if (rc < 0)
    return Fail(capture.Message("canonicalisation failed"));
  return out;
}

xmlNodePtr Child(xmlNodePtr parent, xmlNsPtr ns, const char *name, std::string_view text = {})
{
  std::string t(text);
  return xmlNewTextChild(parent, ns, X(name), t.empty() ? nullptr : X(t.c_str()));
}

void AlgorithmChild(xmlNodePtr parent, xmlNsPtr ns, const char *name, std::string_view alg)
{
  std::string a(alg);
  xmlNodePtr n = Child(parent, ns, name);
  xmlNewProp(n, X("Algorithm"), X(a.c_str()));
}

} // namespace

Result<std::string> SignEnveloped(std::string_view document, EVP_PKEY *key, const X509 *cert)
{
  // The kind is needed here as well as in SignDigest, because it decides the SignatureMethod
  // written into the signed SignedInfo.
  KeyKind kind = KindOf(key);
  if (kind != KeyKind::Rsa && kind != KeyKind::Ecdsa)
    return Fail("unsupported private key type: " + KeyTypeName(key));
  auto parsed = ParseXml(document);
  if (!parsed)
    return std::unexpected(parsed.error());
  xmlDocPtr doc = parsed->get();
  xmlNodePtr root = xmlDocGetRootElement(doc);

  // Without an ID attribute the URI stays empty and referenced stays null, which covers the whole
  // document. With ID="a1" the URI is "#a1" and only the root's subtree is digested. URI and
  // digested nodes must agree, or verification fails.
  std::string uri;
  xmlNodePtr referenced = nullptr;
  if (xmlChar *id = xmlGetNoNsProp(root, X("ID"))) {
    uri = std::string("#") + reinterpret_cast<const char *>(id);
    xmlFree(id);
    referenced = root;
  }
  // The enveloped transform removes the signature, so the digest is that of
  // the document before the signature is added.
  auto canonicalDoc = C14N11(doc, referenced);
  if (!canonicalDoc)
    return std::unexpected(canonicalDoc.error());
  std::string docDigest = Base64Encode(makeHash(*canonicalDoc));

  // Given no namespace, xmlNewChild lets the element inherit the root's. The ds declaration can
  // only be attached once the element exists, so the namespace is replaced afterwards.
  xmlNodePtr sig = xmlNewChild(root, nullptr, X("Signature"), nullptr);
  xmlNsPtr ds = xmlNewNs(sig, X(std::string(DsigNamespace).c_str()), X("ds"));
  xmlSetNs(sig, ds);
  xmlNodePtr si = Child(sig, ds, "SignedInfo");
  AlgorithmChild(si, ds, "CanonicalizationMethod", AlgC14N11);
  AlgorithmChild(si, ds, "SignatureMethod", kind == KeyKind::Ecdsa ? AlgEcdsaSha256 : AlgRsaSha256);
  xmlNodePtr ref = Child(si, ds, "Reference");
  xmlNewProp(ref, X("URI"), X(uri.c_str()));
  xmlNodePtr transforms = Child(ref, ds, "Transforms");
  AlgorithmChild(transforms, ds, "Transform", AlgEnveloped);
  AlgorithmChild(transforms, ds, "Transform", AlgC14N11);
  AlgorithmChild(ref, ds, "DigestMethod", AlgSha256);
  Child(ref, ds, "DigestValue", docDigest);
  // Created empty to hold its place between SignedInfo and KeyInfo. It lies outside SignedInfo, so
  // filling it later does not change the signed bytes.
  xmlNodePtr value = Child(sig, ds, "SignatureValue");
  xmlNodePtr keyInfo = Child(sig, ds, "KeyInfo");
  xmlNodePtr x509Data = Child(keyInfo, ds, "X509Data");
  Child(x509Data, ds, "X509Certificate", NakedPEM(cert));

  // SignedInfo is canonicalised where it stands, with the namespaces in
  // scope there, as a verifier sees it.
  auto canonicalInfo = C14N11(doc, si);
  if (!canonicalInfo)
    return std::unexpected(canonicalInfo.error());
  auto signature = SignDigest(key, makeHash(*canonicalInfo));
  if (!signature)
    return std::unexpected(signature.error());
  std::string text = Base64Encode(*signature);
  xmlNodeSetContent(value, X(text.c_str()));

  xmlBufferPtr out = xmlBufferCreate();
  if (!out)
    return Fail("out of memory");
  // Format 0 writes no indentation; added whitespace would become part of the content and change
  // both digests.
  int n = xmlNodeDump(out, doc, root, 0, 0);
  std::string result;
  if (n >= 0)
    result.assign(reinterpret_cast<const char *>(xmlBufferContent(out)),
                  static_cast<size_t>(xmlBufferLength(out)));
  xmlBufferFree(out);
  if (n < 0)
    return Fail("writing signed document failed");
  return result;
}

} // namespace xmldsig
