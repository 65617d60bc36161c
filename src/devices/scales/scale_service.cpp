/*
 * Runs one process-wide scale service on top of one scale component. GetInstance creates the
 * service, hooks the component's reading event and, when asked, applies the settings. Readings
 * come back through AoLerPeso, which stores the value and refreshes the attached controls. The
 * stored value holds either a weight, when positive, or a state, when zero or below; GetSituacao
 * decodes it and GetMensagem puts it into words.
 */
#include "devices/scales/scale_service.h"

#include <cmath>

#include "base/config_ini.h"
#include "base/value_helpers.h"

namespace {

std::unique_ptr<TBalancaDAZo> gInstancia;
// Moved into the component by the first Componente call, so a timer set after that has no effect.
std::unique_ptr<ITimerBAL> gTimerTeste;
// Shared with the component's event: one value for the whole process.
Currency gUltimoPeso;

[[noreturn]] void Relancar(const std::string& prefixo, const std::exception& e) {
  throw EDAZoException(prefixo + e.what());
}

}  // namespace

void TBalancaDAZo::DefinirTimerComponente(std::unique_ptr<ITimerBAL> timer) { gTimerTeste = std::move(timer); }

TDAZoBAL& TBalancaDAZo::Componente() {
  // Without owner and never freed, as the process keeps it to the end.
  static TDAZoBAL* componente = new TDAZoBAL(std::move(gTimerTeste));
  return *componente;
}

void TBalancaDAZo::Create() { throw EDAZoException("Para obter um TBalancaDAZo invoque o método GetIntance"); }

TBalancaDAZo& TBalancaDAZo::GetInstance(bool Limpar) {
  try {
    if (!gInstancia) {
      gInstancia.reset(new TBalancaDAZo());
      // Captures nothing and looks the instance up at each reading, so a reading that comes after
      // DeleteInstance is dropped instead of reaching a destroyed object.
      Componente().OnLePeso = [](double peso, const AnsiString& resposta) {
        if (gInstancia) gInstancia->AoLerPeso(peso, resposta);
      };
    }
    if (Limpar) {
      TDAZoBAL& bal = Componente();
      // The scale stays inactive after the new settings are applied, until Conectar activates it.
      if (bal.Ativo()) bal.Desativar();
      TBalanca& cfg = TConfigIni::GetInstance().Balanca();
      // The model first: a new driver resets the serial parameters.
      bal.SetModelo(static_cast<TDAZoBALModelo>(cfg.Modelo()));
      bal.Device().SetPorta(cfg.Porta());
      bal.Device().SetBaud(cfg.Baud());
      bal.Device().SetData(cfg.Data());
      bal.Device().SetParity(static_cast<TDAZoSerialParity>(cfg.Parity()));
      bal.Device().SetStop(static_cast<TDAZoSerialStop>(cfg.Stop()));
      bal.Device().SetHandShake(static_cast<TDAZoHandShake>(cfg.HandShake()));
      bal.SetMonitorarBalanca(true);
      gUltimoPeso = Currency();
    }
  } catch (const std::exception& e) {
    Relancar("TBalancaDAZo.GetInstance: ", e);
  }
  return *gInstancia;
}

// The component and the last weight survive, but the control pointers go with the instance, so a
// new one needs SetEdit and SetLabel again.
void TBalancaDAZo::DeleteInstance() { gInstancia.reset(); }

void TBalancaDAZo::Conectar() {
  try {
    TDAZoBAL& bal = Componente();
    if (bal.Modelo() == TDAZoBALModelo::balNenhum) {
      gUltimoPeso = Currency();
      return;
    }
    if (bal.Ativo()) bal.Desativar();
    bal.Ativar();
  } catch (const std::exception& e) {
    Relancar("TBalancaDAZo.Conectar: ", e);
  }
}

void TBalancaDAZo::Desconectar() { Componente().Desativar(); }

void TBalancaDAZo::LerPeso() {
  try {
    Componente().LePeso(2000);
  } catch (const std::exception& e) {
    Relancar("TBalancaDAZo.LerPeso: ", e);
  }
}

Currency TBalancaDAZo::GetPeso() const { return gUltimoPeso; }

TTipoSituacao TBalancaDAZo::GetSituacao() const {
  if (Componente().Modelo() == TDAZoBALModelo::balNenhum) return TTipoSituacao::tsNaoConfigurado;
  // Must come before the division: a weight of 0.350 divides down to 0 and would pass for an empty
  // scale.
  if (gUltimoPeso.Raw() > 0) return TTipoSituacao::tsOk;
  switch (gUltimoPeso.Raw() / Currency::kScale) {
    case 0: return TTipoSituacao::tsSemProduto;
    case -1: return TTipoSituacao::tsPesoInstavel;
    case -2: return TTipoSituacao::tsPesoNegativo;
    case -10: return TTipoSituacao::tsSobrePeso;
    default: return TTipoSituacao::tsSemComunicacao;
  }
}

std::string TBalancaDAZo::GetMensagem() const {
  switch (GetSituacao()) {
    case TTipoSituacao::tsNaoConfigurado: return "Balança não configurada.";
    case TTipoSituacao::tsOk: return "Leitura Ok.";
    case TTipoSituacao::tsSemProduto: return "Coloque o produto sobre a Balança.";
    case TTipoSituacao::tsPesoInstavel: return "Peso Instável.";
    case TTipoSituacao::tsPesoNegativo: return "Peso Negativo.";
    case TTipoSituacao::tsSobrePeso: return "Sobrepeso.";
    case TTipoSituacao::tsSemComunicacao: break;
  }
  return "Sem comunicação com a Balança.";
}

void TBalancaDAZo::AoLerPeso(double Peso, const AnsiString&) {
  // A reading that is not a finite number is stored as -9, which has no case in GetSituacao and so
  // reads as no communication.
  gUltimoPeso = std::isfinite(Peso) ? Currency::FromDouble(Peso) : Currency::FromRaw(-9 * Currency::kScale);
  const TTipoSituacao situacao = GetSituacao();
  // State codes such as -1 never reach the weight control, which shows 0 for them while the label
  // gives the reason.
  if (fEdit) fEdit->MostrarPeso(situacao == TTipoSituacao::tsOk ? THelperCurrency::ToString(gUltimoPeso) : "0");
  if (fLabel) fLabel->MostrarSituacao(situacao != TTipoSituacao::tsOk, GetMensagem());
}
