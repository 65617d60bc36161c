#pragma once
// Authorised NF-e documents as suppliers send them, made at test time: a small 4.00 note filled as the test
// asks, signed through the project's signing layer with a certificate of the test authority that names the
// emitter, and joined with a protocol group shaped as SEFAZ's into nfeProc.
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

#include "database/sql_helpers.h"
#include "dfe/time_zone.h"
#include "fakes/test_ca.h"
#include "inbound/verificacao_nfe_recebida.h"
#include "nfe/model/nfe_fixture.h"
#include "nfe/model/proc_nfe.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"

namespace inboundtest {

inline const std::string kEmpresa = "11222333000181";
inline const std::string kFornecedor = "44556677000186";
inline const std::string kTerceiro = "77889900000166";
inline const std::string kOutraRaiz = "33221144000127";

inline fakes::TTaxpayerOptions Titular(const std::string& nome, const std::string& cnpj) {
  fakes::TTaxpayerOptions o;
  o.commonName = nome + ":" + cnpj;
  o.cnpjOtherName = cnpj;
  // The notes are dated 2024 and their chain is verified at that date.
  o.validFromSeconds = -10L * 365 * 24 * 3600;
  return o;
}

// An authority valid since before the notes' date, as their certificates are.
inline fakes::TCaValidity ValidadeDasNotas() { return {-10L * 365 * 24 * 3600, 365L * 24 * 3600}; }

// One authority and its certificates for the whole program: RSA keys take a while to make.
struct TCertificadosNotas {
  fakes::TTestCa ca{ValidadeDasNotas()};
  fakes::TTaxpayerCertificate empresa = ca.IssueTaxpayer(Titular("LOJA EXEMPLO LTDA", kEmpresa));
  fakes::TTaxpayerCertificate fornecedor = ca.IssueTaxpayer(Titular("DISTRIBUIDORA NORTE LTDA", kFornecedor));
  fakes::TTaxpayerCertificate terceiro = ca.IssueTaxpayer(Titular("TERCEIRO COMERCIO LTDA", kTerceiro));
  fakes::TTaxpayerCertificate outraRaiz = ca.IssueTaxpayer(Titular("OUTRA EMPRESA LTDA", kOutraRaiz));
};

inline TCertificadosNotas& Certificados() {
  static TCertificadosNotas certificados;
  return certificados;
}

inline const fakes::TTaxpayerCertificate& CertificadoDe(const std::string& cnpj) {
  TCertificadosNotas& c = Certificados();
  if (cnpj == kEmpresa) return c.empresa;
  if (cnpj == kTerceiro) return c.terceiro;
  if (cnpj == kOutraRaiz) return c.outraRaiz;
  return c.fornecedor;
}

// A note of `itens` items (50.00 each, quantity 2) from emitente to destinatario, number nNF.
inline void NotaSimples(nfe::TNFe& n, const std::string& emitente, const std::string& destinatario, int nNF,
                        int itens = 1) {
  PreencherNota(n, 4, 55);
  n.Ide.nNF = nNF;
  n.Ide.cNF = 10000000 + nNF;
  n.Ide.natOp = "VENDA DE MERCADORIA";
  // In production the writer keeps the recipient's name as given.
  n.Ide.tpAmb = taProducao;
  n.Ide.indFinal = cfNao;
  n.Ide.indPres = pcNao;
  n.Emit.CNPJCPF = emitente;
  n.Emit.xNome = emitente == kEmpresa ? "LOJA EXEMPLO LTDA" : "DISTRIBUIDORA NORTE LTDA";
  n.Dest.CNPJCPF = destinatario;
  n.Dest.xNome = "DESTINATARIO " + destinatario;
  n.Dest.indIEDest = inNaoContribuinte;
  for (int i = 1; i <= itens; ++i) {
    TDetCollectionItem& item = NovoItem(n, i);
    item.Imposto.PIS.vBC = item.Imposto.COFINS.vBC = Currency(50);
  }
  n.Total.ICMSTot.vBC = Currency(50 * itens);
  n.Total.ICMSTot.vICMS = Currency(9 * itens);
  n.Total.ICMSTot.vProd = Currency(50 * itens);
  n.Total.ICMSTot.vNF = Currency(50 * itens);
  n.Transp.modFrete = mfSemFrete;
  TpagCollectionItem& pag = *n.pag.New();
  pag.tPag = fpDinheiro;
  pag.vPag = Currency(50 * itens);
}

struct TNotaAssinada {
  std::string xml;     // the signed NFe
  std::string chave;
  std::string digest;  // DigestValue of the signature
};

// Signs the note filled by `preencher` with the certificate; with `conferirCnpj` false the signing layer does not
// compare the certificate with the emitter; with `comAcentos` the writer keeps the accents of the texts.
inline TNotaAssinada Assinar(const std::function<void(nfe::TNFe&)>& preencher,
                             const fakes::TTaxpayerCertificate& certificado, bool conferirCnpj = true,
                             bool comAcentos = false) {
  ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
  DefinirFonteFusoHorario([] { return -3L * 3600; });
  nfe::TDAZoNFe componente;
  nfe::TConfiguracoesNFe& conf = componente.Configuracoes();
  conf.Geral().SetSSLLib(libOpenSSL);
  conf.Geral().RetirarAcentos = !comAcentos;
  conf.Certificados().SetDadosPFX(certificado.pkcs12);
  conf.Certificados().SetSenha(certificado.password);
  if (!conferirCnpj)
    componente.SetOnAntesDeAssinar([](std::string&, const std::string&, const std::string&, const std::string&,
                                      const std::string&, const std::string&) {});
  nfe::NotaFiscal& nota = componente.NotasFiscais().Add();
  preencher(nota.NFe());
  nota.Assinar();
  TNotaAssinada r{nota.XMLAssinado(), nota.NumID(), nota.NFe().signature.DigestValue};
  DefinirFonteFusoHorario(nullptr);
  return r;
}

inline TNotaAssinada NotaDe(const std::string& emitente, const std::string& destinatario, int nNF, int itens = 1) {
  return Assinar([&](nfe::TNFe& n) { NotaSimples(n, emitente, destinatario, nNF, itens); }, CertificadoDe(emitente));
}

// SEFAZ's protNFe for that key and digest.
inline std::string Protocolo(const std::string& chave, const std::string& digest, int cStat = 100) {
  return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>2024-04-05T10:21:05-03:00</dhRecbto><nProt>135240000000123</nProt><digVal>" + digest +
         "</digVal><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
         (cStat == 100 ? "Autorizado o uso da NF-e" : "Uso Denegado") + "</xMotivo></infProt></protNFe>";
}

// The stored document nfeProc: the signed note with a protocol, through the project's joiner.
inline std::string Autorizada(const TNotaAssinada& nota, const std::string& protocolo) {
  nfe::TProcNFe proc;
  proc.Versao = "4.00";
  proc.XML_NFe = nota.xml;
  proc.XML_prot = protocolo;
  if (!proc.GerarXML()) return "";
  return proc.Gerador.ArquivoFormatoXML;
}
inline std::string Autorizada(const TNotaAssinada& nota) { return Autorizada(nota, Protocolo(nota.chave, nota.digest)); }

// The rows of a query as text: columns joined by "|", rows by ";".
inline std::string Linhas(db::TConnection& conexao, const std::string& sql) {
  db::TQuery q(conexao, sql);
  q.Open();
  std::string texto;
  for (; !q.Eof(); q.Next()) {
    if (!texto.empty()) texto += ";";
    for (int i = 0; i < q.FieldCount(); ++i) texto += Concat(i ? "|" : "", q.Field(i).AsString());
  }
  return texto;
}

// What an import of the tests' notes needs in the database: the AIDF "NFE", the suppliers' city, a product group
// and product 500 of it, committed.
inline void BaseDeImportacao(db::TConnection& conexao) {
  for (const char* sql :
       {"DELETE FROM aidfs",
        "INSERT INTO aidfs (idAidf, aidf, especie, serie, numInicial, numFinal, ultimoNumero) "
        "VALUES (1, 'NFE', 'NFE', '1', 1, 999999, 0)",
        "REPLACE INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO')",
        "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00')",
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura) "
        "VALUES (500, 1, 'CAMISETA', 'UN', 4, 'A', 'T')"})
    db::TQuery(conexao, sql).ExecSQL();
  conexao.Commit();
}

inline void Gravar(const std::filesystem::path& arquivo, const std::string& texto) {
  std::ofstream(arquivo, std::ios::binary) << texto;
}

// The signed infNFe with one item's description and quantity changed: a copy no signature covers.
inline std::string CopiaAlterada(const std::string& nfe) {
  const size_t ini = nfe.find("<infNFe");
  const size_t fim = nfe.find("</infNFe>");
  std::string copia = nfe.substr(ini, fim + 9 - ini);
  copia = std::regex_replace(copia, std::regex("<xProd>[^<]*</xProd>"), "<xProd>PERFUME IMPORTADO</xProd>");
  return std::regex_replace(copia, std::regex("<qCom>[^<]*</qCom>"), "<qCom>90.0000</qCom>");
}

inline std::string DepoisDe(std::string texto, const std::string& marca, const std::string& inserido) {
  const size_t p = texto.find(marca);
  return p == std::string::npos ? "" : texto.insert(p + marca.size(), inserido);
}
inline std::string AntesDe(std::string texto, const std::string& marca, const std::string& inserido) {
  const size_t p = texto.find(marca);
  return p == std::string::npos ? "" : texto.insert(p, inserido);
}

// The tests' authority as the only certificate of the trust folder, which the setting names (committed).
inline void ConfiarNaAutoridade(db::TConnection& conexao, const std::filesystem::path& pasta) {
  std::filesystem::create_directories(pasta);
  Gravar(pasta / "autoridade-teste.pem", Certificados().ca.CertPem());
  SetConfig("InfoGeral", inbound::kChavePastaConfiaveis, Variant(pasta.string()), conexao, true);
}

}  // namespace inboundtest
