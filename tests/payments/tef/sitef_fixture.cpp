/*
 * Prepares a setting in which the SiTef service runs against a simulated card library and needs no
 * operator. SetUp fixes the clock, company and database module, then swaps in the scripted message
 * box and windows; TearDown puts the previous ones back. The window methods log what they were
 * shown in Vistos before taking a queued answer, so a test also sees calls that ended in a cancel.
 * Servico() opens the day at once, so settings and script have to be in place before it.
 */
#include "sitef_fixture.h"

#include <filesystem>

#include "base/config_ini.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "payments/tef/tefd.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/message_box_codes.h"

namespace fs = std::filesystem;

namespace siteftest {

int TJanelasSiTef::Menu(const std::string& Titulo, const std::vector<std::string>& Opcoes, int& ItemSelecionado) {
  std::string itens;
  for (const std::string& o : Opcoes) itens += (itens.empty() ? "" : ",") + o;
  Vistos.push_back("menu " + Titulo + ": " + itens);
  if (Menus.empty()) return IDCANCEL;
  const TMenu m = Menus.front();
  Menus.pop_front();
  ItemSelecionado = m.Item;
  return m.Resultado;
}

int TJanelasSiTef::Campo(const TCampoSiTef& Campo, std::string& Resposta) {
  Vistos.push_back("campo " + Campo.Titulo + " " + std::to_string(Campo.TipoCampo));
  if (Campos.empty()) return IDCANCEL;
  const auto c = Campos.front();
  Campos.pop_front();
  if (c.first == IDOK) Resposta = c.second;
  return c.first;
}

int TJanelasSiTef::Aguarde(TDAZoTEFD& Componente, ATEF& Servico) {
  Vistos.push_back("aguarde");
  MensagensLivresNaEspera = Servico.Mensagens() == nullptr;
  Vista.Operador = "Aguarde";
  Servico.SetMensagens(&Vista);
  // Releases the view when Aguarde returns or throws, as ADM still has to run. The check leaves
  // alone a view attached by someone else in the meantime.
  struct TDevolver {
    ATEF& s;
    TVistaSiTef* v;
    ~TDevolver() {
      if (s.Mensagens() == v) s.SetMensagens(nullptr);
    }
  } devolver{Servico, &Vista};
  if (DuranteEspera) DuranteEspera(Componente);
  return Componente.ADM(gpCliSiTef) ? IDOK : IDCANCEL;
}

void SiTefTest::SetUp() {
  SchemaDbTest::SetUp();
  if (HasFatalFailure()) return;
  SetApplicationFolder(dir.Path().string() + "/");
  ArquivoConfig = (dir / "VLMR.cfg").string();
  TConfigIni::GetInstance().TEF().SetCNPJSoftwareHouse("44555666000199");
  agora = EncodeDateTime(2026, 3, 10, 10, 0, 0);
  SetNowSource([this] { return agora; });
  // TDateTime counts days, so a sleep of 1500 ms adds 1500 / 86400000 of a day and takes no real
  // time.
  SetSleepHandler([this](int ms) { agora += ms / 86400000.0; });
  SetApplicationTitle("Velmora Loja");
  DadosEmpresa.CNPJ = "11222333000181";
  DadosEmpresa.UF = "SP";
  dm = std::make_unique<TDM1>();
  DM1 = dm.get();
  dm->FDConnection.SetParams(Params());
  dm->FDConnection.Open();
  caixaAnterior = SetDialogProvider(&caixa);
  janelasAnteriores = SetDialogosSiTef(&janelas);
  CopiarBiblioteca();
}

void SiTefTest::TearDown() {
  // Both providers point to members of this fixture, so they must be replaced before it is
  // destroyed. DM1 is cleared first for the same reason.
  SetDialogosSiTef(janelasAnteriores);
  SetDialogProvider(caixaAnterior);
  DM1 = nullptr;
  dm.reset();
  SchemaDbTest::TearDown();
}

void SiTefTest::CopiarBiblioteca() { clisitefteste::CopiarCliSiTef(dir.Path()); }

std::unique_ptr<TSITEF> SiTefTest::Servico() {
  auto s = std::make_unique<TSITEF>();
  s->IdentificacaoAutomacaoComercial("Velmora", "4.1.0.2");
  s->InicializaDia();
  return s;
}

TTransacao SiTefTest::Transacao(TTipoTransacao tipo, TTipoOperacao operacao, const char* valor, int parcelas) {
  TTransacao t;
  t.NomeFormaPG = "[03] Cartão";
  t.Tipo = tipo;
  t.TipoOperacao = operacao;
  t.Valor = Currency::Parse(valor);
  t.NumeroParcelas = parcelas;
  t.COO = 77;
  return t;
}

std::vector<std::string> SiTefTest::Aprovacao(const std::string& nsu, const std::vector<std::string>& valores) {
  return clisitefteste::AprovacaoCliSiTef(nsu, valores);
}

std::vector<std::string> SiTefTest::Backups() const {
  std::vector<std::string> r;
  std::error_code ec;
  // With ec, a folder that does not exist gives an empty list instead of an exception.
  for (const auto& e : fs::directory_iterator(dir / "TEF", ec)) r.push_back(e.path().filename().string());
  return r;
}

}  // namespace siteftest
