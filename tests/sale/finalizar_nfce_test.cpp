// The NFC-e finish of the counter sale through the NF-e emitter against the loopback SEFAZ simulator:
// authorisation, mail, duplicate, rejections with and without TEF, a note that cannot be built, and an emitter
// that cannot be had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finalizar_nfce_fixture.h"

namespace {

using saletest::FinalizarVendaNFCe;

const char* const kErroNFCe = "Ocorreu um erro ao emitir NFCe";
const char* const kNFCePendente = "Vá em Estoque >> Saída no Estoque, para emitir o NFCe pendente.";
const char* const kEmailFalhou =
    "Não foi possível enviar o arquivo XML por email.\rVerifique suas configurações para envio de emails.";

TEST_F(FinalizarVendaNFCe, AnAuthorisedNoteIsStoredCommittedAndPrinted) {
  fin->FinalizarVenda();
  EXPECT_TRUE(Textos().empty()) << Textos().front();
  const std::string chave = Movimento("chaveNfe");
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(Movimento("CONCAT(tpNota, ':', stMov, ':', numNF)"), "NFCe:E:1");
  EXPECT_EQ(sefaz.Note(chave).cStat, 100);
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas WHERE status <> 'C'"), "1");
  // GravarXML: the note with its protocol in the company's folder.
  const std::string arquivo = nfe::TEmissorNFe::ArquivoXMLAtual();
  ASSERT_TRUE(std::filesystem::exists(arquivo)) << arquivo;
  EXPECT_EQ(arquivo.rfind(DadosEmpresa.Enviadas, 0), 0u) << arquivo;
  EXPECT_NE(ReadFileBytes(arquivo).find("<nProt>" + sefaz.Note(chave).nProt + "</nProt>"), std::string::npos);
  // The DANFC-e on the receipt printer's port, with the key in groups of four.
  const std::string bobina = Bobina();
  EXPECT_NE(bobina.find(chave.substr(0, 4) + " " + chave.substr(4, 4)), std::string::npos) << bobina;
  EXPECT_EQ(janela->limpezas, 1);
  EXPECT_EQ(janela->tipos.back(), NFCe);
}

TEST_F(FinalizarVendaNFCe, TheNoteIsMailedWhenTheMovementHasAnAddressAndAFailureIsTold) {
  // No mail server in the settings: the sending fails.
  venda->GetDados().Cliente->Email = "cliente@example.com";
  fin->FinalizarVenda();
  EXPECT_EQ(Textos(), std::vector<std::string>{kEmailFalhou});
  EXPECT_EQ(UltimaMensagem().Flags, MB_ICONINFORMATION);
  EXPECT_EQ(Movimento("CONCAT(stMov, ':', emial)"), "E:cliente@example.com");
  EXPECT_FALSE(Bobina().empty()) << "the finish goes on";
  EXPECT_EQ(janela->limpezas, 1);
}

TEST_F(FinalizarVendaNFCe, ADuplicateWhoseConsultationFindsItAuthorisedEndsLikeAnAuthorisation) {
  fin->FinalizarVenda();
  const std::string chave = Movimento("chaveNfe");
  ASSERT_EQ(sefaz.Note(chave).cStat, 100);
  // The station went down after SEFAZ authorised note 1 and before it was stored: the sale is made again, and
  // its movement gets the number and key of that note.
  Exec("UPDATE movimentacao SET numNF = 901, chaveNfe = NULL");
  Exec("UPDATE aidfs SET ultimoNumero = 0 WHERE especie = 'NFCe'");
  Programa().Commit();
  Definir("CREATE TRIGGER nfce_reenviada BEFORE INSERT ON movimentacao FOR EACH ROW SET NEW.chaveNfe = '" + chave + "'");
  dialogs.Clear();
  janela->pagamentos = {"10.00"};
  Vender("10.00");
  fin->FinalizarVenda();
  Definir("DROP TRIGGER nfce_reenviada");
  EXPECT_TRUE(Textos().empty()) << Textos().front();
  ASSERT_EQ(sefaz.RequestsOf("NfeAutorizacao").size(), 2u);
  EXPECT_EQ(sefaz.RequestsOf("NfeConsultaProtocolo").size(), 1u);
  EXPECT_EQ(Outra("SELECT CONCAT(stMov, ':', numNF) FROM movimentacao WHERE chaveNfe = '" + chave + "'"), "E:1");
  EXPECT_NE(ReadFileBytes(nfe::TEmissorNFe::ArquivoXMLAtual()).find(sefaz.Note(chave).nProt), std::string::npos);
  EXPECT_EQ(janela->limpezas, 2);
}

// A registered customer with loyalty points and a seller with commission, so that a cancellation has
// accounts, a commission row and a loyalty entry to undo.
class FinalizarVendaNFCeRejeitada : public FinalizarVendaNFCe {
 protected:
  void SetUp() override {
    FinalizarVendaNFCe::SetUp();
    if (HasFatalFailure()) return;
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial, cpfcnpj, diaVencimento) VALUES (30, 'VENDEDORA', '', 0)");
    Programa().Commit();
    Config("CartaoFidelidade", "Ativado", "True");
    venda->SetCliente(20);
    venda->SetVendedor(30);
    venda->SetTipoComissao(TTipoComissao::Mesa);
    venda->GetDados().Vendedor->Comissaovenda = Currency(10);
    venda->GetDados().Itens[0]->CobrarTaxaServico = true;
    sefaz.Script("NfeAutorizacao", fakes::TSefazScript::Items({778}));
  }
  std::string Desfeitos() {
    return Outra("SELECT CONCAT((SELECT COUNT(*) FROM contas WHERE status <> 'C'), ':', "
                 "(SELECT COUNT(*) FROM comissoes), ':', (SELECT COUNT(*) FROM pontuacao_fidelidade))");
  }
};

TEST_F(FinalizarVendaNFCeRejeitada, WithoutTEFTheOperatorMayCancelTheSale) {
  dialogs.QueueMensagem(IDYES);
  fin->FinalizarVenda();
  const auto textos = Textos();
  ASSERT_EQ(textos.size(), 1u);
  const std::string pergunta = textos[0];
  EXPECT_EQ(pergunta.rfind(std::string(kErroNFCe) + "\r", 0), 0u) << pergunta;
  EXPECT_NE(pergunta.find("778"), std::string::npos) << pergunta;
  const std::string fim = "\rDeseja cancelar a operação?";
  ASSERT_GT(pergunta.size(), fim.size());
  EXPECT_EQ(pergunta.substr(pergunta.size() - fim.size()), fim);
  EXPECT_EQ(UltimaMensagem().Flags, MB_ICONQUESTION | MB_YESNO) << "yes preselected";
  EXPECT_EQ(Movimento("stMov"), "M") << "kept as written";
  EXPECT_EQ(Desfeitos(), "0:0:0");
  EXPECT_TRUE(Bobina().empty()) << "no DANFC-e";
  EXPECT_EQ(janela->limpezas, 1);
}

TEST_F(FinalizarVendaNFCeRejeitada, WithoutTEFNoLeavesTheNoteToBeIssuedLater) {
  dialogs.QueueMensagem(IDNO);
  fin->FinalizarVenda();
  const auto textos = Textos();
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_EQ(textos[1], kNFCePendente);
  EXPECT_EQ(UltimaMensagem().Flags, MB_ICONINFORMATION);
  EXPECT_EQ(Movimento("stMov"), "M");
  EXPECT_EQ(Desfeitos(), "1:1:1") << "the sale stands";
  EXPECT_TRUE(Bobina().empty());
  EXPECT_EQ(janela->limpezas, 1);
}

TEST_F(FinalizarVendaNFCeRejeitada, WithTEFNoCancellationIsOfferedAndThePaymentsAreConfirmed) {
  LigarTEF();
  tef.Aprovar("000123");
  fin->FinalizarVenda();
  const auto textos = Textos();
  ASSERT_EQ(textos.size(), 1u);
  EXPECT_EQ(textos[0].rfind(std::string(kErroNFCe) + "\r", 0), 0u) << textos[0];
  EXPECT_NE(textos[0].find("778"), std::string::npos) << textos[0];
  EXPECT_EQ(textos[0].substr(textos[0].size() - std::string(kNFCePendente).size() - 1),
            std::string("\r") + kNFCePendente);
  EXPECT_EQ(UltimaMensagem().Flags, MB_ICONINFORMATION);
  EXPECT_NE(Bobina().find("VIA CLIENTE 000123"), std::string::npos) << "the TEF receipt";
  EXPECT_EQ(tef.Diario(), (std::vector<std::string>{"ConfirmaCartaoCredito", "FinalizaTransacao"}));
  EXPECT_TRUE(ServicoTef->GetTransacoesEfetuadas()[0].ImpressoCCD);
  EXPECT_EQ(Movimento("stMov"), "M");
  EXPECT_EQ(Desfeitos(), "1:1:1");
  EXPECT_EQ(janela->limpezas, 1);
}

TEST_F(FinalizarVendaNFCe, ANoteThatCannotBeBuiltIsAnNFCeFailureWithTheBuildersText) {
  // Items written without their CFOP: the builder refuses the movement, nothing reaches SEFAZ and no DANFC-e
  // of no note is printed.
  Definir("CREATE TRIGGER itens_sem_cfop BEFORE INSERT ON itens FOR EACH ROW SET NEW.codCfop = ''");
  dialogs.QueueMensagem(IDNO);
  fin->FinalizarVenda();
  const auto textos = Textos();
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_EQ(textos[0].rfind(std::string(kErroNFCe) + "\rTRaizXML.Salvar\rInforme CFOP do item ", 0), 0u) << textos[0];
  EXPECT_EQ(textos[1], kNFCePendente);
  EXPECT_TRUE(sefaz.RequestsOf("NfeAutorizacao").empty());
  EXPECT_TRUE(Bobina().empty());
  EXPECT_EQ(Movimento("stMov"), "M");
  EXPECT_EQ(janela->limpezas, 1);
  Definir("DROP TRIGGER itens_sem_cfop");
}

TEST_F(FinalizarVendaNFCe, AMissingNatureOfOperationIsNamedBeforeAnythingIsWritten) {
  // Without it the note would fail the schema on an empty natOp, which tells the operator nothing.
  LigarTEF();
  const struct {
    const char* natOp;  // nullptr: the setting removed
    const char* texto;
  } casos[] = {{nullptr, "Natureza de operação da NFC-e não configurada (NFCE/NATOP)."},
               {"0", "Natureza de operação da NFC-e não configurada (NFCE/NATOP)."},
               {"77", "Natureza de operação 77 da NFC-e não cadastrada (NFCE/NATOP)."}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.natOp ? c.natOp : "none");
    if (c.natOp)
      Config("NFCe", "natOp", c.natOp);
    else
      Exec("DELETE FROM configuracoes WHERE grupo = 'NFCe' AND chave = 'natOp'");
    Programa().Commit();
    dialogs.Clear();
    tef.Aprovar("000123");
    fin->FinalizarVenda();
    EXPECT_EQ(Textos(), std::vector<std::string>{c.texto});
    EXPECT_EQ(UltimaMensagem().Flags, MB_ICONERROR);
    EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0");
    EXPECT_EQ(tef.Diario().back(), "FinalizaTransacao") << "the attempt's payment undone";
    EXPECT_EQ(janela->limpezas, 0) << "the sale stays on the screen";
  }
  EXPECT_TRUE(sefaz.RequestsOf("NfeAutorizacao").empty());
  Config("NFCe", "natOp", "902");
  fin->FinalizarVenda();
  EXPECT_EQ(Movimento("CONCAT(tpNota, ':', stMov)"), "NFCe:E");
}

TEST_F(FinalizarVendaNFCe, AFailingEmitterFactoryShowsItsTextOnceAndStops) {
  LigarTEF();
  tef.Aprovar("000123");
  DadosEmpresa.Ambiente = 0;
  fin->FinalizarVenda();
  // The factory tells its own failure and gives no emitter.
  EXPECT_EQ(Textos(), std::vector<std::string>{"Informe o tipo do ambiente."});
  EXPECT_EQ(UltimaMensagem().Titulo, "Emissor NFe");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0");
  EXPECT_EQ(tef.Diario(), std::vector<std::string>{"FinalizaTransacao"}) << "the attempt's payment undone";
  EXPECT_EQ(janela->limpezas, 0) << "the sale stays on the screen";
}

}  // namespace
