// Folder rules of the settings, on temporary folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "nfe/sefaz/nfe_configuracoes.h"
#include "platform/rtl/datetime.h"
#include "sefaz_fixture.h"
#include "support/program_state_scope.h"

namespace {

using namespace sefaztest;
namespace fs = std::filesystem;

// Gives each test a component that saves under docs in a temporary folder. base_ has no trailing
// delimiter, so expected paths are written as base_ plus a part that starts with a slash.
class Pastas : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = pasta_.Path().string() + "/docs";
    arquivos().SetPathSalvar(base_);
  }
  nfe::TArquivosConfNFe& arquivos() { return dfe_.Configuracoes().Arquivos(); }

  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  testsupport::TempDir pasta_;
  TDFeNFe dfe_;
  std::string base_;
};

const TDateTime k5Marco2021 = EncodeDate(2021, 3, 5);

TEST_F(Pastas, GetPathByFlags) {
  const struct {
    const char* caso;
    std::function<void(TArquivosConf&)> flags;
    const char* literal;
    const char* cnpj;
    const char* ie;
    const char* modelo;
    const char* fim;  // after the base
  } casos[] = {
      {"nada", [](auto&) {}, "NFe", "", "", "", "/"},
      {"só mês", [](auto& a) { a.SetSepararPorMes(true); }, "", "", "", "", "/202103"},
      {"ano e mês",
       [](auto& a) {
         a.SepararPorAno = true;
         a.SetSepararPorMes(true);
       },
       "", "", "", "", "/2021/03"},
      {"ano, mês e dia",
       [](auto& a) {
         // SepararPorMes is not set here, yet the month folder appears: separating by day brings
         // it along.
         a.SepararPorAno = true;
         a.SetSepararPorDia(true);
       },
       "", "", "", "", "/2021/03/05"},
      {"só ano", [](auto& a) { a.SepararPorAno = true; }, "", "", "", "", "/2021"},
      {"CNPJ com máscara", [](auto& a) { a.SepararPorCNPJ = true; }, "", "11.222.333/0001-81", "", "",
       "/11222333000181"},
      {"IE vazia não acrescenta", [](auto& a) { a.SepararPorIE = true; }, "", "", "", "", "/"},
      {"IE", [](auto& a) { a.SepararPorIE = true; }, "", "", "123.456.789", "", "/123456789"},
      {"modelo dado", [](auto& a) { a.SepararPorModelo = true; }, "", "", "", "NFCe", "/NFCe"},
      {"modelo do componente", [](auto& a) { a.SepararPorModelo = true; }, "", "", "", "", "/NFe"},
      {"literal", [](auto& a) { a.AdicionarLiteral = true; }, "Inu", "", "", "", "/Inu"},
      {"literal igual ao modelo não repete",
       [](auto& a) {
         a.SepararPorModelo = true;
         a.AdicionarLiteral = true;
       },
       "NFe", "", "", "NFe", "/NFe"},
      {"ordem das flags",
       [](auto& a) {
         // The flags are set in an order unlike the result: the path goes CNPJ, IE, model, date,
         // literal whatever the order of these lines.
         a.AdicionarLiteral = true;
         a.SetSepararPorMes(true);
         a.SepararPorModelo = true;
         a.SepararPorIE = true;
         a.SepararPorCNPJ = true;
       },
       "Evento", "11222333000181", "99", "NFe", "/11222333000181/99/NFe/202103/Evento"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // A new component for each row: the folder order is fixed by the first GetPath call, so a
    // shared one would carry the flags of the row before.
    TDFeNFe dfe;
    TArquivosConf& a = dfe.Configuracoes().Arquivos();
    a.SetPathSalvar(base_);
    c.flags(a);
    // The empty first argument stands for the save folder set above.
    const std::string path = a.GetPath("", c.literal, c.cnpj, c.ie, k5Marco2021, c.modelo);
    EXPECT_EQ(path, base_ + c.fim);
    // GetPath also creates the folder it returns.
    EXPECT_TRUE(fs::is_directory(path));
  }
}

TEST_F(Pastas, OrderStaysAfterTheFirstCall) {
  arquivos().SepararPorCNPJ = true;
  EXPECT_EQ(arquivos().GetPath("", "", "11222333000181"), base_ + "/11222333000181");
  // Turning the flag off changes nothing now, since the order list was filled by the first call
  // and keeps its one CNPJ entry.
  arquivos().SepararPorCNPJ = false;
  EXPECT_EQ(arquivos().GetPath("", "", "11222333000181"), base_ + "/11222333000181");
  ASSERT_EQ(arquivos().OrdenacaoPath().Count(), 1);
  // An empty list is built again from the current flags, and with the CNPJ flag off only the base
  // is left.
  arquivos().OrdenacaoPath().Clear();
  EXPECT_EQ(arquivos().GetPath("", "", "11222333000181"), base_ + "/");
}

TEST_F(Pastas, ExplicitOrderAndAGivenBase) {
  arquivos().OrdenacaoPath().Add().Item = opLiteral;
  // opNenhum adds no folder: the result goes straight from the literal to the CNPJ.
  arquivos().OrdenacaoPath().Add().Item = opNenhum;
  arquivos().OrdenacaoPath().Add().Item = opCNPJ;
  const std::string outra = pasta_.Path().string() + "/outra/";
  EXPECT_EQ(arquivos().GetPath(outra, "Down", "11222333000181"), outra + "Down/11222333000181");
  // An ending folder of the literal's name is not repeated, with or without its delimiter.
  EXPECT_EQ(arquivos().GetPath(outra + "NFe/", "NFe", "1"), outra + "NFe/1");
}

TEST_F(Pastas, DateZeroIsNow) {
  // With a date of zero, the default here, the month comes from this fixed clock: 2024 and 12 give
  // 202412.
  SetNowSource([] { return EncodeDateTime(2024, 12, 31, 23, 0, 0); });
  arquivos().SetSepararPorMes(true);
  EXPECT_EQ(arquivos().GetPath("", ""), base_ + "/202412");
}

TEST_F(Pastas, EmptyCnpjTakesTheCertificates) {
  // The CNPJ comes from the configured certificate, so library, PFX data and password are set
  // before GetPath is called.
  dfe_.Configuracoes().Geral().SetSSLLib(libOpenSSL);
  dfe_.Configuracoes().Certificados().SetDadosPFX(Empresa().pkcs12);
  dfe_.Configuracoes().Certificados().SetSenha(Empresa().password);
  arquivos().SepararPorCNPJ = true;
  EXPECT_EQ(arquivos().GetPath("", "", ""), base_ + "/11222333000181");
  // A CNPJ given by the caller wins over the certificate's.
  EXPECT_EQ(arquivos().GetPath("", "", "99888777000100"), base_ + "/99888777000100");
}

TEST_F(Pastas, NotesByModel) {
  arquivos().PathNFe = pasta_.Path().string() + "/notas";
  arquivos().SepararPorModelo = true;
  arquivos().AdicionarLiteral = true;
  const std::string notas = arquivos().PathNFe;
  // The literal is on as well, but it equals the model folder and is not repeated.
  EXPECT_EQ(arquivos().GetPathNFe(0, "", "", 65), notas + "/NFCe");
  EXPECT_EQ(arquivos().GetPathNFe(0, "", "", 55), notas + "/NFe");
  // Model 0 means the component's own ModeloDF, which the next lines change to NFC-e.
  EXPECT_EQ(arquivos().GetPathNFe(0, "", "", 0), notas + "/NFe");
  dfe_.Configuracoes().Geral().SetModeloDF(nfe::moNFCe);
  EXPECT_EQ(arquivos().GetPathNFe(0, "", "", 0), notas + "/NFCe");
  // Another model number: no model text, so the model folder is empty and no literal follows.
  const std::string outro = arquivos().GetPathNFe(0, "", "", 57);
  EXPECT_EQ(outro, notas + "/");
  EXPECT_TRUE(fs::is_directory(outro));

  // A configuration without a component behind it still falls back to NFe.
  nfe::TConfiguracoesNFe semDono;
  semDono.Arquivos().PathNFe = notas;
  semDono.Arquivos().SepararPorModelo = true;
  EXPECT_EQ(semDono.Arquivos().GetPathNFe(k5Marco2021), notas + "/NFe");
}

TEST_F(Pastas, VoidingsAndEvents) {
  arquivos().AdicionarLiteral = true;
  EXPECT_EQ(arquivos().GetPathInu(), base_ + "/Inu");
  arquivos().PathEvento = pasta_.Path().string() + "/eventos";
  const std::string evento = arquivos().GetPathEvento(teCCe, "", "", k5Marco2021);
  // The event type adds a folder of its own after the literal.
  EXPECT_EQ(evento, arquivos().PathEvento + "/Evento/CCe");
  EXPECT_TRUE(fs::is_directory(evento));
  EXPECT_EQ(arquivos().GetPathEvento(teCancelamento), arquivos().PathEvento + "/Evento/Cancelamento");
}

TEST_F(Pastas, Downloads) {
  arquivos().AdicionarLiteral = true;
  // An empty download folder becomes the save folder, stored.
  EXPECT_EQ(arquivos().GetPathDownload("ACME Comércio & Cia 2"), base_ + "/Down");
  EXPECT_EQ(arquivos().DownloadDFe().PathDownload, base_ + "/");
  arquivos().DownloadDFe().SepararPorNome = true;
  // The name keeps only its ASCII letters and digits: the spaces, the & and the é are dropped,
  // which gives ACMEComrcioCia2.
  EXPECT_EQ(arquivos().GetPathDownload("ACME Comércio & Cia 2"), base_ + "/ACMEComrcioCia2/Down");
  // An empty name adds no folder, even with the flag on.
  EXPECT_EQ(arquivos().GetPathDownload(""), base_ + "/Down");
  const std::string evento = arquivos().GetPathDownloadEvento(teCCe, "Loja 1");
  EXPECT_EQ(evento, base_ + "/Loja1/Evento/CCe");
  EXPECT_TRUE(fs::is_directory(evento));
  arquivos().AdicionarLiteral = false;
  // The order was fixed by the earlier calls, so it is cleared for the change of flag to count.
  arquivos().OrdenacaoPath().Clear();
  // Without the literal, the event type folder is left out too.
  EXPECT_EQ(arquivos().GetPathDownloadEvento(teCCe, "Loja 1"), base_ + "/Loja1");
}

TEST(PastasPadrao, EmptyFoldersReadBesideTheProgram) {
  TPastaPrograma programa;
  nfe::TConfiguracoesNFe conf;
  EXPECT_EQ(conf.Arquivos().PathSalvar(), programa.Pasta() + "Docs/");
  EXPECT_EQ(conf.Arquivos().PathSchemas(), programa.Pasta() + "Schemas/");
  EXPECT_EQ(conf.Arquivos().IniServicos(), programa.Pasta() + "DAZoNFeServicos.ini");
  // The base configuration reads its own default file name, unlike the NF-e one above.
  TConfiguracoes base;
  EXPECT_EQ(base.Arquivos().IniServicos(), programa.Pasta() + "DAZoServicos.ini");
  // Trimmed, with a trailing delimiter.
  conf.Arquivos().SetPathSchemas("  /opt/schemas ");
  EXPECT_EQ(conf.Arquivos().PathSchemas(), "/opt/schemas/");
}

}  // namespace
