/*
 * Checks the text (TXT) form of electronic invoices, written for one note and for a whole list.
 * Each test starts with a component whose save folder is a new temporary folder, adds notes filled
 * with the same sample data, writes them and compares the files with what GerarTXT returns in
 * memory. The UTC offset is fixed first, so the texts don't depend on the machine.
 */
#include "nfe/sefaz/notas_fiscais.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dfe/time_zone.h"
#include "dfe/xml_routines.h"
#include "nfe/model/nfe_fixture.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "platform/rtl/encoding.h"
#include "sefaz_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace nfe;
namespace fs = std::filesystem;

class NotasTXT : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
    DefinirFonteFusoHorario([] { return -3L * 3600; });
    nfe_.Configuracoes().Arquivos().SetPathSalvar(pasta_.Path().string());
  }
  // The source set in SetUp is program-wide, so it is taken out again before other tests run.
  void TearDown() override { DefinirFonteFusoHorario(nullptr); }

  NotaFiscal& NovaNFe(int nNF = 123) {
    NotaFiscal& nota = nfe_.NotasFiscais().Add();
    NotaCompletaNFe(nota.NFe());
    nota.NFe().Ide.nNF = nNF;
    return nota;
  }

  testsupport::TempDir pasta_;
  TDAZoNFe nfe_;
};

TEST_F(NotasTXT, TheNoteWritesItsTextBesideItsXMLName) {
  NotaFiscal& nota = NovaNFe();
  nota.GerarXML();
  // rfind with position 0 can only match at the start, so this checks a prefix.
  EXPECT_EQ(nota.GerarTXT().rfind("A|4.00|NFe" + kChave + "\r\nB|35|12345670|VENDA|55|1|123|", 0), 0u);

  const std::string xml = (pasta_.Path() / (kChave + "-nfe.xml")).string();
  nota.SetNomeArq(xml);
  ASSERT_TRUE(nota.GravarTXT(kChave + "-nfe.xml", pasta_.Path().string()));
  EXPECT_EQ(nota.NomeArq(), xml);
  const fs::path txt = pasta_.Path() / (kChave + "-nfe.txt");
  ASSERT_TRUE(fs::exists(txt));
  EXPECT_EQ(LerArquivo(txt.string()), nota.GerarTXT());
  // Only a name was given to the note: writing the text creates no XML file.
  EXPECT_FALSE(fs::exists(xml));

  // A folder that cannot be made is the component's "Erro ao salvar.", and NomeArq keeps the XML name.
  std::ofstream(pasta_.Path() / "arquivo") << "x";
  // arquivo is an ordinary file, so no folder can be made at this path.
  const std::string dentro = (pasta_.Path() / "arquivo").string();
  const std::string erro = sefaztest::ErroDe([&] { nota.GravarTXT("", dentro); });
  EXPECT_EQ(erro.rfind("Erro ao salvar.\r\n", 0), 0u) << erro;
  EXPECT_EQ(nota.NomeArq(), dentro + "/" + kChave + "-nfe.xml");
}

TEST_F(NotasTXT, TheListWritesOneWindows1252FileOfAllItsNotes) {
  EXPECT_FALSE(nfe_.NotasFiscais().GravarTXT());
  EXPECT_FALSE(fs::exists(pasta_.Path() / "NFe.TXT"));

  NotaFiscal& primeira = NovaNFe(123);
  primeira.NFe().InfAdic.infCpl = "ENTREGA À TARDE";
  NotaFiscal& segunda = NovaNFe(124);
  ASSERT_TRUE(nfe_.NotasFiscais().GravarTXT());
  const std::string texto1 = primeira.GerarTXT();
  const std::string texto2 = segunda.GerarTXT();
  ASSERT_NE(texto1.find("Z||ENTREGA À TARDE"), std::string::npos) << texto1;

  const std::string bytes = LerArquivo((pasta_.Path() / "NFe.TXT").string());
  EXPECT_EQ(bytes, Utf8ToWin1252("NOTA FISCAL|2\r\n" + texto1 + "\r\n" + texto2 + "\r\n", TUnmappable::Refuse));
  // À is two bytes in UTF-8 and the single byte C0 in Windows-1252.
  EXPECT_NE(bytes.find("\xC0 TARDE"), std::string::npos);

  // A note without a TXT form (a layout version without a table) still counts.
  segunda.NFe().infNFe.SetVersao(3.00);
  const std::string outro = (pasta_.Path() / "lote.txt").string();
  ASSERT_TRUE(nfe_.NotasFiscais().GravarTXT(outro));
  EXPECT_EQ(segunda.GerarTXT(), "");
  // The header still says 2, but only the first note's text follows.
  EXPECT_EQ(LerArquivo(outro), Utf8ToWin1252("NOTA FISCAL|2\r\n" + texto1 + "\r\n", TUnmappable::Refuse));
}

}  // namespace
