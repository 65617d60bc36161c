// The extract base and the SAT component's own operations on its documents: the QR-code content, the
// two-way link, the PDF sub-folder, printing through the linked extract, mailing through the linked mailer
// (to a loopback SMTP server) and splitting batch files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dfe/mail.h"
#include "fakes/mime_outline.h"
#include "fakes/smtp_stub.h"
#include "platform/rtl/app_paths.h"
#include "sat/dazo_sat.h"
#include "sat/extrato_fixture.h"
#include "sat/sat_extrato_escpos.h"
#include "support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using extratoteste::TImpressoraCapturada;

// Exercises the link between an extract and the component that holds its documents, then printing,
// mailing and batch splitting through that component. Tests that expect a failure run the
// operation inside a callable and compare the message handed back, where a fixed text stands for
// no error. The component fixture ties an extract to a captured printer but not to the component,
// so a test makes that link itself. The mail fixture adds a loopback SMTP server and a loaded sale
// to the same setup.
std::string ErroDoExtrato(const std::function<void()>& acao) {
  try {
    acao();
  } catch (const Exception& e) {
    // Catches just the project's Exception family; another exception type goes through and fails
    // the test.
    return e.what();
  }
  return "(sem erro)";
}

TEST(ExtratoBase, ConteudoDoQRCode) {
  const std::string chave = "35220314200166000166599000040190001231234566";
  const TDateTime emissao = EncodeDateTime(2022, 3, 5, 14, 7, 9);
  // The amount takes two decimals and a point (1234.5 gives 1234.50), the document is trimmed, and
  // an empty document still keeps its place between the separators, hence "0.10||ASS".
  struct TCaso {
    double valor;
    std::string documento, esperado;
  } casos[] = {
      {10, "11144477735", chave + "|20220305140709|10.00|11144477735|ASS"},
      {1234.5, " 14200166000166 ", chave + "|20220305140709|1234.50|14200166000166|ASS"},
      {0.1, "", chave + "|20220305140709|0.10||ASS"},
  };
  for (const TCaso& c : casos)
    EXPECT_EQ(TDAZoSATExtratoClass::CalcularConteudoQRCode(chave, emissao, c.valor, c.documento, "ASS"), c.esperado);
}

TEST(ExtratoBase, LigacaoDeDoisSentidos) {
  TDAZoSAT sat1, sat2;
  TDAZoSATExtratoESCPOS extrato, outro;
  extrato.SetDAZoSAT(&sat1);
  EXPECT_EQ(sat1.Extrato(), &extrato);
  // Moving the extract to a second component must also clear the first one's pointer, or both
  // would claim it.
  extrato.SetDAZoSAT(&sat2);
  EXPECT_EQ(sat1.Extrato(), nullptr);
  EXPECT_EQ(sat2.Extrato(), &extrato);
  // The component's side mirrors it.
  sat2.SetExtrato(&outro);
  // Giving the component another extract releases the one it held, in the same way.
  EXPECT_EQ(extrato.DAZoSAT(), nullptr);
  EXPECT_EQ(outro.DAZoSAT(), &sat2);
  sat2.SetExtrato(nullptr);
  EXPECT_EQ(outro.DAZoSAT(), nullptr);

  // A printer component gets past the compiler as an argument, so the type is refused at run time.
  TDAZoPosPrinter naoSat;
  EXPECT_EQ(ErroDoExtrato([&] { extrato.SetDAZoSAT(&naoSat); }), "DAZoSATExtrato.SAT deve ser do tipo TDAZoSAT");

  // Whichever goes first clears the other's link.
  {
    // Destroyed at the closing brace while still linked; without the clearing, the extract would
    // keep a pointer to a dead object.
    TDAZoSAT passageiro;
    extrato.SetDAZoSAT(&passageiro);
  }
  EXPECT_EQ(extrato.DAZoSAT(), nullptr);
  {
    TDAZoSATExtratoESCPOS passageiro;
    sat1.SetExtrato(&passageiro);
  }
  EXPECT_EQ(sat1.Extrato(), nullptr);
}

TEST(ExtratoBase, DocumentoDadoOuDoComponente) {
  TImpressoraCapturada impressora(48, false);
  TDAZoSATExtratoESCPOS extrato;
  extrato.SetPosPrinter(&impressora.impressora);
  // With neither a document argument nor a component there is nothing to print, and the failure
  // comes before a line enters the buffer.
  EXPECT_EQ(ErroDoExtrato([&] { extrato.ImprimirExtrato(); }), "Componente DAZoSAT não atribuído");
  EXPECT_TRUE(impressora.impressora.Buffer().empty());

  cfe::TCFe venda;
  // A document passed in is enough by itself: no component is linked yet.
  extratoteste::VendaProducao(venda);
  extrato.ImprimirExtrato(&venda);
  EXPECT_EQ(extrato.CFe(), &venda);
  EXPECT_EQ(extrato.LayOut(), lCompleto);

  TDAZoSAT sat;
  extratoteste::VendaProducao(sat.CFe());
  extrato.SetDAZoSAT(&sat);
  // Without an argument the extract takes the component's own document, replacing the one left
  // from the previous print.
  extrato.ImprimirExtratoResumido();
  EXPECT_EQ(extrato.CFe(), &sat.CFe());
  EXPECT_EQ(extrato.LayOut(), lResumido);
}

TEST(ExtratoBase, PDFsNaSubpastaSAT) {
  TDAZoSATExtratoESCPOS extrato;
  extrato.SetPathPDF("/tmp/extratos");
  // The path comes back with a closing separator although it was set without one; the flag below
  // then appends the SAT folder after it.
  EXPECT_EQ(extrato.PathPDF(), "/tmp/extratos/");
  extrato.UsaSeparadorPathPDF = true;
  EXPECT_EQ(extrato.PathPDF(), "/tmp/extratos/SAT/");
  TDAZoSATExtratoReportClass relatorio;
  EXPECT_EQ(relatorio.MargemInferior, 4);
  EXPECT_EQ(relatorio.MargemSuperior, 2);
  EXPECT_TRUE(relatorio.FormularioContinuo);
}

class ComponenteSATDocumentos : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application folder and both document folders point into the temporary directory, which
    // keeps what the tests save away from real data.
    SetApplicationFolder(pasta.Path().string() + "/");
    sat.ConfigArquivos().SetPastaCFeVenda((pasta / "vendas").string());
    sat.ConfigArquivos().SetPastaCFeCancelamento((pasta / "cancelamentos").string());
    extrato.SetPosPrinter(&impressora.impressora);
  }
  // Declared first and so destroyed last: the folder outlives the component and the extract that
  // use it.
  testsupport::TempDir pasta;
  TDAZoSAT sat;
  TImpressoraCapturada impressora{48, false};
  TDAZoSATExtratoESCPOS extrato;
};

TEST_F(ComponenteSATDocumentos, ImpressaoPedeExtratoEDocumento) {
  // The missing extract is reported ahead of the missing document, so the same call changes its
  // message once the link is made.
  EXPECT_EQ(ErroDoExtrato([&] { sat.ImprimirExtrato(); }), "Nenhum componente \"DAZoSATExtrato\" associado");
  sat.SetExtrato(&extrato);
  EXPECT_EQ(ErroDoExtrato([&] { sat.ImprimirExtrato(); }), "Nenhum CFe carregado na memória");
  EXPECT_EQ(ErroDoExtrato([&] { sat.ImprimirExtratoResumido(); }), "Nenhum CFe carregado na memória");
  // A cancellation extract can start from either document, which is why its message names both.
  EXPECT_EQ(ErroDoExtrato([&] { sat.ImprimirExtratoCancelamento(); }), "Nenhum CFeCanc ou CFe carregado na memória");
  EXPECT_TRUE(impressora.Linhas().empty());
}

TEST_F(ComponenteSATDocumentos, CancelamentoSoComOCFe) {
  sat.SetExtrato(&extrato);
  extratoteste::VendaProducao(sat.CFe());
  // No cancellation document is loaded here; the sale alone is enough for this layout.
  sat.ImprimirExtratoCancelamento();
  EXPECT_EQ(extrato.LayOut(), lCancelamento);
  EXPECT_EQ(extrato.CFe(), &sat.CFe());
  const std::vector<std::string> linhas = impressora.Linhas();
  EXPECT_NE(std::find(linhas.begin(), linhas.end(), "</ce></fn><n>CANCELAMENTO</n>"), linhas.end());
}

class ComponenteSATEmail : public ComponenteSATDocumentos {
 protected:
  void SetUp() override {
    // An override replaces the base setup, so it has to be called or the folders and the printer
    // link would be missing.
    ComponenteSATDocumentos::SetUp();
    mail.Host = "127.0.0.1";
    mail.Port = std::to_string(smtp.Port());
    mail.From = "loja@example.com";
    mail.SMTP().Settings().caFile = smtp.CaFile();
    extratoteste::VendaProducao(sat.CFe());
  }
  // Declared before the mailer, so the server is still there when the mailer is destroyed.
  fakes::TSmtpStub smtp;
  TDAZoMail mail;
};

TEST_F(ComponenteSATEmail, SemMailerFalha) {
  // The fixture's mailer is configured but never handed to the component, and that link is what
  // counts.
  EXPECT_EQ(ErroDoExtrato([&] { sat.EnviarEmail("cliente@example.com", "CF-e"); }),
            "Componente DAZoMail não associado");
  EXPECT_TRUE(smtp.Messages().empty());
}

TEST_F(ComponenteSATEmail, FormaCurtaAnexaOXMLDoCFe) {
  sat.SetMAIL(&mail);
  // No attachment name or stream is given: the component names the file from the key, with "AD" in
  // front, and attaches the sale's original XML.
  sat.EnviarEmail("cliente@example.com", "Seu CF-e", std::vector<std::string>{"<b>Obrigado</b>"});
  ASSERT_EQ(smtp.Messages().size(), 1u);
  const fakes::TMimeNode raiz = fakes::ParseMime(smtp.Messages()[0].data);
  EXPECT_EQ(raiz.Header("Subject"), "Seu CF-e");
  bool anexo = false;
  // A std::function, since the lambda has to call itself to go down through nested MIME parts.
  std::function<void(const fakes::TMimeNode&)> visitar = [&](const fakes::TMimeNode& n) {
    if (n.filename == "AD" + sat.CFe().infCFe.ID + ".xml") {
      anexo = true;
      EXPECT_EQ(n.content, sat.CFe().XMLOriginal());
    }
    for (const fakes::TMimeNode& p : n.parts) visitar(p);
  };
  visitar(raiz);
  EXPECT_TRUE(anexo) << raiz.Shape();
}

TEST_F(ComponenteSATEmail, FormaLongaComCopiasEAnexos) {
  sat.SetMAIL(&mail);
  const fs::path arquivo = pasta / "condicoes.txt";
  WriteFileBytes(arquivo, "Condicoes de troca");
  // The long form takes the attachment from this stream under the name given, not from the loaded
  // sale.
  std::istringstream xml("<CFe/>");
  sat.EnviarEmail("cliente@example.com", "CF-e", "venda.xml", {"<p>Segue o <b>CF-e</b></p>"},
                  {"contador@example.com", "gerente@example.com"}, {arquivo.string()}, &xml);
  ASSERT_EQ(smtp.Messages().size(), 1u);
  const fakes::TSmtpReceived recebido = smtp.Messages()[0];
  // One addressee plus two copies: the Cc addresses must be envelope recipients too, not just a
  // header.
  EXPECT_EQ(recebido.rcptTo.size(), 3u);
  const fakes::TMimeNode raiz = fakes::ParseMime(recebido.data);
  EXPECT_NE(raiz.Header("Cc").find("contador@example.com"), std::string::npos);
  EXPECT_NE(raiz.Header("Cc").find("gerente@example.com"), std::string::npos);
  std::vector<std::string> nomes, textos;
  std::function<void(const fakes::TMimeNode&)> visitar = [&](const fakes::TMimeNode& n) {
    if (!n.filename.empty()) nomes.push_back(n.filename);
    // The text attachment may carry the same MIME type, so parts with a file name are left out.
    // What remains is the plain version of the HTML body, where "<p>Segue o <b>CF-e</b></p>" reads
    // "Segue o CF-e".
    if (n.type == "text/plain" && n.filename.empty()) textos.push_back(n.content);
    for (const fakes::TMimeNode& p : n.parts) visitar(p);
  };
  visitar(raiz);
  EXPECT_NE(std::find(nomes.begin(), nomes.end(), "venda.xml"), nomes.end()) << raiz.Shape();
  EXPECT_NE(std::find(nomes.begin(), nomes.end(), "condicoes.txt"), nomes.end()) << raiz.Shape();
  ASSERT_FALSE(textos.empty()) << raiz.Shape();
  EXPECT_NE(textos[0].find("Segue o CF-e"), std::string::npos);
}

// Three sales (or the cancellation three times) with their keys' serial digits changed.
std::string Lote(bool cancelamento, const std::vector<std::string>& finais) {
  std::string documento = cfeteste::LerDados(cancelamento ? "cfe_canc_completo.xml" : "cfe_completo.xml");
  // Drops the XML declaration, which is legal only at the very start of a document and not inside
  // the batch element.
  documento = documento.substr(documento.find("?>") + 2);
  const std::string chave = cancelamento ? "35220314200166000166599000040190001241234563"
                                         : "35220314200166000166599000040190001231234566";
  std::string texto = cancelamento ? "<LoteCFeCanc>" : "<LoteCFe>";
  for (const std::string& fim : finais) {
    std::string d = documento;
    // The ending replaces as many characters at the key's tail: "1" turns ...4566 into ...4561.
    const std::string nova = chave.substr(0, chave.size() - fim.size()) + fim;
    // The 7 skips Id="CFe to reach the key. An ending must differ from the key's own (6 for the
    // sale, 3 for the cancellation), otherwise the search would find the same text again without
    // end.
    for (size_t p = d.find("Id=\"CFe" + chave); p != std::string::npos; p = d.find("Id=\"CFe" + chave))
      d.replace(p + 7, chave.size(), nova);
    texto += "\r\n  " + d;
  }
  return texto + (cancelamento ? "</LoteCFeCanc>" : "</LoteCFe>");
}

TEST_F(ComponenteSATDocumentos, LotesDeVendasECancelamentos) {
  const fs::path arquivo = pasta / "lote.xml";
  WriteFileBytes(arquivo, Lote(false, {"1", "2", "3"}));
  EXPECT_TRUE(sat.LerLoteCFe(arquivo.string()));
  ASSERT_EQ(sat.LoteCFe().Count(), 3);
  // Entries keep the file's order, and the ID is held without its CFe prefix.
  EXPECT_EQ(sat.LoteCFe()[2]->infCFe.ID, "35220314200166000166599000040190001231234563");
  EXPECT_EQ(sat.LoteCFeCanc().Count(), 0);

  WriteFileBytes(arquivo, Lote(true, {"7", "8"}));
  EXPECT_TRUE(sat.LerLoteCFe(arquivo.string()));
  // Reading a new batch empties the list filled by the previous one, even when the new batch is of
  // the other kind.
  EXPECT_EQ(sat.LoteCFe().Count(), 0);
  EXPECT_EQ(sat.LoteCFeCanc().Count(), 2);

  WriteFileBytes(arquivo, cfeteste::LerDados("cfe_completo.xml"));
  // A single sale is no batch: the call answers false instead of throwing, and both lists end
  // empty.
  EXPECT_FALSE(sat.LerLoteCFe(arquivo.string()));
  EXPECT_EQ(sat.LoteCFe().Count(), 0);
  EXPECT_EQ(sat.LoteCFeCanc().Count(), 0);
}

TEST_F(ComponenteSATDocumentos, LoteGravadoSoComChavesDeAcesso) {
  const fs::path arquivo = pasta / "lote.xml";
  WriteFileBytes(arquivo, Lote(false, {"1", "2"}));
  // The second argument asks for each document of the batch to be saved as a file as well.
  EXPECT_TRUE(sat.LerLoteCFe(arquivo.string(), true));
  std::vector<std::string> gravados;
  for (const auto& e : fs::recursive_directory_iterator(pasta / "vendas"))
    if (e.is_regular_file()) gravados.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before they are compared by
  // position.
  std::sort(gravados.begin(), gravados.end());
  ASSERT_EQ(gravados.size(), 2u);
  EXPECT_EQ(gravados[0], "AD35220314200166000166599000040190001231234561.xml");
  const fs::path primeiro = [&] {
    for (const auto& e : fs::recursive_directory_iterator(pasta / "vendas"))
      if (e.path().filename() == gravados[0]) return e.path();
    return fs::path();
  }();
  const std::string gravado = ReadFileBytes(primeiro);
  EXPECT_EQ(gravado.substr(0, 5), "<CFe>");
  // Eight characters: six of the closing tag and the two of the line break.
  EXPECT_EQ(gravado.substr(gravado.size() - 8), "</CFe>\r\n");

  // A key from the file that is no access key names no file; the error names the entry.
  std::string lote = Lote(false, {"1"});
  // Placed before the closing tag, so it becomes the second entry, after one with a valid key.
  lote.insert(lote.find("</LoteCFe>"), "<CFe><infCFe Id=\"CFe../../../etc/x\"></infCFe></CFe>");
  WriteFileBytes(arquivo, lote);
  const std::string erro = ErroDoExtrato([&] { sat.LerLoteCFe(arquivo.string(), true); });
  // Entries are counted from 1 in the message.
  EXPECT_NE(erro.find("documento 2"), std::string::npos) << erro;
  EXPECT_FALSE(fs::exists(pasta / "etc"));
}

}  // namespace
