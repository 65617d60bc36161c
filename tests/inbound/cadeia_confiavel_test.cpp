// The emitter's certificate chain of a supplier's note, verified through the installation's trust folder at the
// note's emission date.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "database/sql_helpers.h"
#include "inbound/importacao_xml.h"
#include "inbound/verificacao_nfe_recebida.h"
#include "notas_recebidas.h"
#include "platform/rtl/app_paths.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

using namespace inboundtest;
using inbound::TImportacaoXML;
using inbound::TRecusa;
namespace fs = std::filesystem;

constexpr long kAno = 365L * 24 * 3600;

// A second authority that also issues certificates naming the supplier, and its certificates.
struct TOutraAutoridade {
  fakes::TTestCa ca{ValidadeDasNotas()};
  fakes::TTaxpayerCertificate fornecedor = ca.IssueTaxpayer(Titular("DISTRIBUIDORA NORTE LTDA", kFornecedor));
};

TOutraAutoridade& Outra() {
  static TOutraAutoridade outra;
  return outra;
}

// A certificate of the tests' authority for the supplier, valid over the span given (from now).
fakes::TTaxpayerCertificate FornecedorValidoEntre(long de, long ate) {
  fakes::TTaxpayerOptions o = Titular("DISTRIBUIDORA NORTE LTDA", kFornecedor);
  o.validFromSeconds = de;
  o.validToSeconds = ate;
  return Certificados().ca.IssueTaxpayer(o);
}

class CadeiaConfiavel : public testsupport::SchemaDbTest {
 protected:
  // The note's file in a folder of its own, loaded as the import window loads one file.
  bool Carregar(TImportacaoXML& importacao, const TNotaAssinada& nota, std::vector<TRecusa>& recusas) {
    const fs::path arquivo = pasta_ / "notas" / (nota.chave + "-procNFe.xml");
    fs::create_directories(arquivo.parent_path());
    Gravar(arquivo, Autorizada(nota));
    return importacao.CarregarXML(arquivo.string(), recusas);
  }
  void Pasta(const std::string& valor) { SetConfig("InfoGeral", inbound::kChavePastaConfiaveis, Variant(valor), Conn(), true); }

  testsupport::TempDir pasta_;
};

TEST_F(CadeiaConfiavel, OnlyANoteWhoseCertificateChainsToARootOfTheTrustFolderAtItsEmissionIsListed) {
  const TNotaAssinada daAutoridade = NotaDe(kFornecedor, kEmpresa, 401);
  const TNotaAssinada daOutra = Assinar([](nfe::TNFe& n) { NotaSimples(n, kFornecedor, kEmpresa, 402); },
                                        Outra().fornecedor);
  // The notes are issued on 2024-04-05: a certificate valid only from last month did not exist then, and one
  // that expired last year was valid then.
  const TNotaAssinada posterior = Assinar([](nfe::TNFe& n) { NotaSimples(n, kFornecedor, kEmpresa, 403); },
                                          FornecedorValidoEntre(-30L * 24 * 3600, kAno));
  const TNotaAssinada vencida = Assinar([](nfe::TNFe& n) { NotaSimples(n, kFornecedor, kEmpresa, 404); },
                                        FornecedorValidoEntre(-5 * kAno, -kAno));
  struct Arquivo {
    const char* nome;
    std::string bytes;
  };
  const Arquivo pem{"ac-teste.pem", Certificados().ca.CertPem()};
  const Arquivo der{"ac-teste.cer", Certificados().ca.CertDer()};
  const Arquivo outraRaiz{"outra-ac.crt", Outra().ca.CertPem()};
  const Arquivo lixo{"leia-me.txt", "instale aqui as AC da ICP-Brasil"};
  // A bundle as the authorities publish theirs: every certificate of it counts, not only the first.
  const Arquivo pacote{"cadeia-completa.pem", Outra().ca.CertPem() + Certificados().ca.CertPem()};
  struct Caso {
    const char* nome;
    std::vector<Arquivo> confiaveis;
    const TNotaAssinada* nota;
    std::string recusa;  // "": listed
  };
  const Caso casos[] = {
      {"root in PEM", {pem}, &daAutoridade, ""},
      {"root in DER beside a file that is no certificate", {lixo, der}, &daAutoridade, ""},
      {"both roots", {outraRaiz, pem}, &daOutra, ""},
      {"the note's root second in one PEM bundle", {pacote}, &daAutoridade, ""},
      {"the other root first in one PEM bundle", {pacote}, &daOutra, ""},
      {"re-signed by another authority", {pem}, &daOutra, inbound::kRecusaCadeia},
      {"only the other authority", {outraRaiz, lixo}, &daAutoridade, inbound::kRecusaCadeia},
      {"certificate issued after the note", {pem}, &posterior, inbound::kRecusaCadeia},
      {"certificate expired since the note", {pem}, &vencida, ""},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path confiaveis = pasta_ / ("confiaveis-" + std::to_string(++n));
    fs::create_directories(confiaveis);
    for (const Arquivo& a : c.confiaveis) Gravar(confiaveis / a.nome, a.bytes);
    Pasta(confiaveis.string());
    TImportacaoXML importacao(Conn(), kEmpresa);
    std::vector<TRecusa> recusas;
    const bool listada = Carregar(importacao, *c.nota, recusas);
    EXPECT_EQ(listada, c.recusa.empty());
    EXPECT_EQ(importacao.AvisoCadeia(), "");
    if (c.recusa.empty()) {
      ASSERT_EQ(importacao.Count(), 1);
      EXPECT_EQ(importacao.Ressalva(0), "");
      EXPECT_TRUE(recusas.empty());
    } else {
      EXPECT_EQ(importacao.Count(), 0);
      ASSERT_EQ(recusas.size(), 1u);
      EXPECT_EQ(recusas[0].Motivo, c.recusa);
    }
  }
}

// A certificate issued an hour ago: the note signed now in São Paulo reads three hours earlier on its own clock,
// and is still signed within the certificate's validity.
TEST_F(CadeiaConfiavel, TheEmissionIsTheInstantOfItsOffsetNotItsWallClockTakenAsUtc) {
  const fakes::TTaxpayerCertificate novo = FornecedorValidoEntre(-3600, kAno);
  const std::time_t agora = std::time(nullptr);
  struct Caso {
    const char* nome;
    long antes;  // seconds before now the note was signed
    bool listada;
  };
  const Caso casos[] = {
      {"signed now", 0, true},
      {"signed half an hour after the certificate", 1800, true},
      {"signed two hours ago, before the certificate", 7200, false},
  };
  const fs::path confiaveis = pasta_ / "confiaveis";
  fs::create_directories(confiaveis);
  Gravar(confiaveis / "ac-teste.pem", Certificados().ca.CertPem());
  Pasta(confiaveis.string());
  int numero = 410;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Written with the offset -03:00, the wall-clock time of that instant in São Paulo.
    const TDateTime parede = UnixToDateTime(static_cast<int64_t>(agora) - c.antes - 3 * 3600);
    const TNotaAssinada nota = Assinar(
        [&](nfe::TNFe& n) {
          NotaSimples(n, kFornecedor, kEmpresa, ++numero);
          n.Ide.dEmi = parede;
        },
        novo);
    ASSERT_NE(nota.xml.find("-03:00</dhEmi>"), std::string::npos);
    TImportacaoXML importacao(Conn(), kEmpresa);
    std::vector<TRecusa> recusas;
    EXPECT_EQ(Carregar(importacao, nota, recusas), c.listada);
    if (!c.listada) {
      ASSERT_EQ(recusas.size(), 1u);
      EXPECT_EQ(recusas[0].Motivo, inbound::kRecusaCadeia);
    }
  }
}

TEST_F(CadeiaConfiavel, ABundleWithACertificateThatCannotBeReadIsNamedAndTakenForNone) {
  const TNotaAssinada nota = NotaDe(kFornecedor, kEmpresa, 407);
  const fs::path confiaveis = pasta_ / "confiaveis";
  fs::create_directories(confiaveis);
  std::string cortado = Outra().ca.CertPem();
  cortado.erase(cortado.size() / 2, 40);
  Gravar(confiaveis / "cadeia.pem", Certificados().ca.CertPem() + cortado);
  Gravar(confiaveis / "outra.pem", Outra().ca.CertPem());
  Pasta(confiaveis.string());
  TImportacaoXML importacao(Conn(), kEmpresa);
  std::vector<TRecusa> recusas;
  // The note's root stood only in the refused bundle.
  EXPECT_FALSE(Carregar(importacao, nota, recusas));
  ASSERT_EQ(recusas.size(), 1u);
  EXPECT_EQ(recusas[0].Motivo, inbound::kRecusaCadeia);
  EXPECT_EQ(importacao.AvisoCadeia(), "O arquivo " + confiaveis.string() +
                                          "/cadeia.pem da pasta de certificados confiáveis não pôde ser lido por "
                                          "inteiro e foi ignorado.");
}

TEST_F(CadeiaConfiavel, WithoutTheSettingTheProgramFoldersTrustFolderIsUsedAndAnEmptyOneIsSaidAndMarked) {
  const TNotaAssinada nota = NotaDe(kFornecedor, kEmpresa, 405);
  const TNotaAssinada daOutra = Assinar([](nfe::TNFe& n) { NotaSimples(n, kFornecedor, kEmpresa, 406); },
                                        Outra().fornecedor);
  const fs::path programa = pasta_ / "programa";
  const fs::path confiaveis = programa / "Certificados" / "Confiaveis";
  fs::create_directories(confiaveis);
  SetApplicationFolder(programa.string());
  Pasta("");
  EXPECT_EQ(inbound::PastaConfiaveis(Conn()), confiaveis.string() + "/");

  // Empty: both notes are read, each marked, and the folder is named.
  TImportacaoXML importacao(Conn(), kEmpresa);
  std::vector<TRecusa> recusas;
  for (const TNotaAssinada* n : {&nota, &daOutra}) {
    const fs::path arquivo = pasta_ / "notas" / (n->chave + "-procNFe.xml");
    fs::create_directories(arquivo.parent_path());
    Gravar(arquivo, Autorizada(*n));
  }
  importacao.CarregarPasta((pasta_ / "notas").string() + "/", recusas);
  EXPECT_TRUE(recusas.empty());
  ASSERT_EQ(importacao.Count(), 2);
  EXPECT_EQ(importacao.Ressalva(0), inbound::kRessalvaCadeia);
  EXPECT_EQ(importacao.Ressalva(1), inbound::kRessalvaCadeia);
  EXPECT_EQ(importacao.AvisoCadeia(),
            "A cadeia dos certificados não foi conferida: instale as autoridades certificadoras da ICP-Brasil em " +
                confiaveis.string() + "/.");

  // The authority installed there: the next reading verifies the chain.
  Gravar(confiaveis / "ac-teste.pem", Certificados().ca.CertPem());
  importacao.CarregarPasta((pasta_ / "notas").string() + "/", recusas);
  EXPECT_EQ(importacao.AvisoCadeia(), "");
  ASSERT_EQ(importacao.Count(), 1);
  EXPECT_EQ(importacao.Chave(0), nota.chave);
  EXPECT_EQ(importacao.Ressalva(0), "");
  ASSERT_EQ(recusas.size(), 1u);
  EXPECT_EQ(recusas[0].Arquivo, daOutra.chave + "-procNFe.xml");
  EXPECT_EQ(recusas[0].Motivo, inbound::kRecusaCadeia);
}

}  // namespace
