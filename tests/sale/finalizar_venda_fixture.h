#pragma once
// What the finish tests of the counter sale share: the window as the finish sees it, the fixture with the
// products, customers and a journal receipt printer, and the D-TEF back-end over its simulated library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/config_ini.h"
#include "base/empresa.h"
#include "database/sql_helpers.h"
#include "database/tef_service.h"
#include "sat/sat_config.h"
#include "payments/tef/dpos.h"
#include "platform/rtl/message_box_codes.h"
#include "sale/delivery/despachar_status.h"
#include "sale/finalizar_venda_balcao.h"
#include "sale/venda.h"
#include "sale/venda_impressao.h"
#include "impressora_diario.h"
#include "venda_fixture.h"

namespace saletest {

// The counter-sale window as the finish sees it: fields, the finish dialog (which hands the sale the lines the
// test set, as the dialog does after Ok) and the reset.
class TJanelaFinalizacaoRoteirizada : public IJanelaFinalizacao {
 public:
  explicit TJanelaFinalizacaoRoteirizada(TVenda& v) : venda(v) {}
  TVenda& Venda() override { return venda; }
  std::string Caption() const override { return "Venda Balcão"; }
  void SetTipoEmissao(TTipoEmissaoDocumento tipo) override { tipos.push_back(tipo); }
  TPedidoFechamento Fechamento() const override { return fechamento; }
  TCamposConsumidor CamposConsumidor() const override { return campos; }
  void FocarCampo(TCampoConsumidor campo) override { focos.push_back(campo); }
  std::unique_ptr<TListaFormaPgto> FecharVenda(const TPedidoFechamento& pedido) override {
    pedidos.push_back(pedido);
    if (pagamentos.empty()) return nullptr;
    auto lista = std::make_unique<TListaFormaPgto>(true);
    for (size_t i = 0; i < pagamentos.size(); ++i) {
      auto l = std::make_unique<TFormaPgtoDto>();
      l->Valor = Currency::Parse(pagamentos[i]);
      if (i < idsPagamento.size()) l->IdPagamento = idsPagamento[i];
      l->fTipoNFCe = TTipoNFCe::Dinheiro;
      l->CodTipoPg = l->CodTipoPgLanc = "01";
      l->Descricao = "DINHEIRO";
      l->Tipo = TTipoFormaPgto::Entrada;
      lista->Add(std::move(l));
    }
    venda.SetPagamento(lista.get());
    return lista;
  }
  void DespacharStatusDelivery(int tipo, const std::string& id, TReturnBoolean& result) override {
    delivery::DespacharStatusDelivery(tipo, id, result, delivery::TStatusOrder::soDelivered);
  }
  void LimparTela() override {
    ++limpezas;
    venda.NewVenda();
  }
  bool FecharAoFinalizar() const override { return autoFechar; }
  void Sair() override { ++saidas; }

  TVenda& venda;
  TPedidoFechamento fechamento;
  TCamposConsumidor campos;
  std::vector<std::string> pagamentos;
  // The validator's payment identifier of each line, where it has one.
  std::vector<std::string> idsPagamento;
  bool autoFechar = false;
  std::vector<TTipoEmissaoDocumento> tipos;
  std::vector<TCampoConsumidor> focos;
  std::vector<TPedidoFechamento> pedidos;
  int limpezas = 0;
  int saidas = 0;
};

class FinalizarVendaBalcao : public saletest::VendaDbTest {
 protected:
  void SetUp() override {
    VendaDbTest::SetUp();
    if (HasFatalFailure()) return;
    DadosEmpresa.CodCidade = "2304400";
    DadosEmpresa.CRT = 3;
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial, cpfcnpj, diaVencimento, pDesconto) VALUES (20, 'CLIENTE', "
         "'11144477735', 0, 0), (21, 'COM DESCONTO', '', 0, 5)");
    ProdutoArroz();
    Exec("UPDATE produtos_estoque SET estoque = 100 WHERE idProduto IN (101, 150)");
    Exec("INSERT INTO produtos (idProduto, nome, un, codServico, idCnae, pSN, cstPIS, pPIS, cstCOFINS, pCOFINS) "
         "VALUES (150, 'MONTAGEM', 'UN', '0107', 6201501, 2.00, '01', 1.65, '01', 7.60)");
    Programa().Commit();
    SetFabricaMiniImpressora([this] { return std::make_unique<saletest::TImpressoraDiario>(impressora); });
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(1);
    venda = std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao);
    venda->NewVenda();
    janela = std::make_unique<TJanelaFinalizacaoRoteirizada>(*venda);
    fin = std::make_unique<TFinalizarVendaBalcao>(*janela, Programa());
  }
  void TearDown() override {
    fin.reset();
    janela.reset();
    venda.reset();
    VendaDbTest::TearDown();
  }
  void Vender(const char* valUn, int64_t produto = 101) { venda->AddItem(Item(valUn, produto)); }

  TDialogCall UltimaMensagem() const { return dialogs.CallsOf(TDialogCallKind::Mensagem).back(); }

  saletest::TDiarioImpressora impressora;
  std::unique_ptr<TVenda> venda;
  std::unique_ptr<TJanelaFinalizacaoRoteirizada> janela;
  std::unique_ptr<TFinalizarVendaBalcao> fin;
};

// The D-TEF back-end over its simulated library in a test folder, whose journal shows each call.
// A payment manager stand-in's record file, one "key=state" line a transaction.
inline std::map<std::string, std::string> LerRegistroTEF(const std::filesystem::path& arquivo) {
  std::map<std::string, std::string> r;
  std::ifstream in(arquivo);
  for (std::string l; std::getline(in, l);)
    if (size_t p = l.find('='); p != std::string::npos) r[l.substr(0, p)] = l.substr(p + 1);
  return r;
}

class TTefSimulado {
 public:
  class TRespostasReimpressao : public IFormulariosVenda {
   public:
    bool PerguntarReimpressao(const std::string&) override {
      if (respostas.empty()) return false;
      const bool r = respostas.front();
      respostas.erase(respostas.begin());
      return r;
    }
    void ImprimirCupomTroca(const TDadosCupomTroca&) override {}
    std::vector<bool> respostas;
  };

  // Installs the back-end as the program's TEF service, with its receipts and journal under pasta.
  void Ligar(const std::filesystem::path& pasta) {
    cupons = pasta / "cupons";
    diario = pasta / "diario_tef.txt";
    controle = pasta / "controle_tef.txt";
    registro = pasta / "registro_tef.txt";
    std::filesystem::create_directories(cupons);
    TConfigIni::GetInstance().TEF().SetCaminhoCupom(cupons.string());
    TConfigIni::GetInstance().TEF().SetPDV(1);
    TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
    std::ofstream(controle) << "diario=" << diario.string() << "\npasta=" << cupons.string()
                            << "\npdv=1\ncontrole=000123\nregistro=" << registro.string() << "\n";
    setenv("DTEF_FAKE_CONTROLE", controle.c_str(), 1);
    ServicoTef = std::make_shared<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so");
    formularios = std::make_shared<TRespostasReimpressao>();
    SetFormulariosVenda(formularios);
    SetSleepHandler([](int) {});
    ligado = true;
  }
  void Desligar() {
    if (!ligado) return;
    SetSleepHandler(nullptr);
    SetFormulariosVenda(nullptr);
    ServicoTef.reset();
    unsetenv("DTEF_FAKE_CONTROLE");
    ligado = false;
  }
  // An approved card payment of the dialog, pending until the finish confirms it.
  void Aprovar(const std::string& numeroControle, TTipoTransacao tipo = ttCredito) {
    auto t = std::make_unique<TTransacaoEfetuada>();
    t->NumeroControle = numeroControle;
    t->Tipo = tipo;
    t->Comprovante1Via = {"VIA CLIENTE " + numeroControle};
    ServicoTef->GetTransacoesEfetuadas().Add(std::move(t));
    ServicoTef->GetTransacoesEfetuadas().GravarArquivo();
    std::ofstream(cupons / (numeroControle + ".001")) << "VIA CLIENTE " << numeroControle << "\n";
    std::ofstream(registro, std::ios::app) << numeroControle << "=pendente\n";
  }
  // The manager's record: control number → "pendente", "confirmada" or "desfeita".
  std::map<std::string, std::string> Registro() const { return LerRegistroTEF(registro); }
  // The library's calls, without loading and unloading.
  std::vector<std::string> Diario() const {
    std::vector<std::string> r;
    std::ifstream in(diario);
    for (std::string l; std::getline(in, l);)
      if (l != "load" && l != "unload") r.push_back(l.substr(0, l.find('(')));
    return r;
  }

  std::filesystem::path cupons, diario, controle, registro;
  std::shared_ptr<TRespostasReimpressao> formularios;
  bool ligado = false;
};

// The card transactions of the finish over the D-TEF back-end's simulated library, whose journal shows each call.
class FinalizarVendaTEF : public FinalizarVendaBalcao {
 protected:
  void SetUp() override {
    FinalizarVendaBalcao::SetUp();
    if (HasFatalFailure()) return;
    tef.Ligar(pasta.Path());
    formularios = tef.formularios;
    janela->pagamentos = {"10.00"};
    Vender("10.00");
  }
  void TearDown() override {
    tef.Desligar();
    FinalizarVendaBalcao::TearDown();
  }
  void Aprovar(const std::string& controle, TTipoTransacao tipo = ttCredito) { tef.Aprovar(controle, tipo); }
  std::vector<std::string> Diario() const { return tef.Diario(); }

  TTefSimulado tef;
  std::shared_ptr<TTefSimulado::TRespostasReimpressao> formularios;
};

}  // namespace saletest
