#include "payments/tef/tefd_class.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/dialogs.h"
#include "fiscal/toolkit/text_number.h"
#include "fiscal/toolkit/xml_routines.h"
#include "payments/tef/tefd.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

namespace fs = std::filesystem;

namespace {

std::map<TDAZoTEFDTipo, TDAZoTEFDFabricaGerenciador>& FabricasGerenciador() {
  static std::map<TDAZoTEFDTipo, TDAZoTEFDFabricaGerenciador> fabricas;
  return fabricas;
}

TDAZoTEFD* ExigirDono(TDAZoComponent* AOwner) {
  auto* dono = dynamic_cast<TDAZoTEFD*>(AOwner);
  if (!dono) throw EDAZoTEFDErro("TDAZoTEFDClass deve ser criado por TDAZoTEFD");
  return dono;
}

int SegundosDoDia() {
  const TTimeParts t = DecodeTime(Now());
  return t.hour * 3600 + t.minute * 60 + t.second;
}

bool Existe(const std::string& arquivo) {
  std::error_code ec;
  return !arquivo.empty() && fs::exists(fs::symlink_status(arquivo, ec));
}

std::string Formatar2(double valor) { return FloatParaTexto(valor, '.', "0.00"); }

}  // namespace

TDAZoTEFDClass::TDAZoTEFDClass(TDAZoComponent* AOwner)
    : fIDSeq(SegundosDoDia()),
      fOwner(ExigirDono(AOwner)),
      fReq(std::make_unique<TDAZoTEFDReq>()),
      fResp(std::make_unique<TDAZoTEFDResp>()) {
  fOwner->SetEstadoReq(reqNenhum);
  fOwner->SetEstadoResp(respNenhum);
}

TDAZoTEFDClass::~TDAZoTEFDClass() = default;

void TDAZoTEFDClass::SetArqReq(const std::string& value) { fArqReq = Trim(value); }
void TDAZoTEFDClass::SetArqTemp(const std::string& value) { fArqTemp = Trim(value); }
void TDAZoTEFDClass::SetArqResp(const std::string& value) { fArqResp = Trim(value); }
void TDAZoTEFDClass::SetArqSTS(const std::string& value) { fArqSTS = Trim(value); }
void TDAZoTEFDClass::SetGPExeName(const std::string& value) { fGPExeName = Trim(value); }

void TDAZoTEFDClass::SetInicializado(bool value) {
  if (value)
    Inicializar();
  else
    DesInicializar();
}

void TDAZoTEFDClass::SetNumVias(int value) { fNumVias = value; }

void TDAZoTEFDClass::SetTipo(TDAZoTEFDTipo value) {
  fTipo = value;
  fResp->TipoGP = value;
}

void TDAZoTEFDClass::SetResp(std::unique_ptr<TDAZoTEFDResp> value) {
  if (!value) return;
  fResp = std::move(value);
  fResp->TipoGP = fTipo;
}

void TDAZoTEFDClass::GravaLog(const std::string& AString, bool Traduz) {
  fOwner->GravarLinhaLog(ArqLOG, AString, Traduz);
}

void TDAZoTEFDClass::GravaLogConteudo(const std::string& Titulo, const TDAZoTEFDResp& AResp) {
  if (LogDebug) GravaLog(fName + " " + Titulo + "\r\n" + AResp.TextoProtegido());
}

std::unique_ptr<TDAZoTEFDResp> TDAZoTEFDClass::CriarResposta(TDAZoTEFDTipo ATipo) const {
  return CriarRespostaTEFD(ATipo);
}

void TDAZoTEFDClass::VerificaInicializado() const {
  if (!fInicializado) throw EDAZoTEFDGPNaoInicializado("Gerenciador Padrão: " + fName + " não foi inicializado");
}

bool TDAZoTEFDClass::EhTransacaoPagamento(const std::string& AHeader) {
  return !AHeader.empty() && std::string("CRT|CHQ").find(AHeader) != std::string::npos;
}

std::vector<std::string> TDAZoTEFDClass::ArquivosBackup() const {
  // Matched in code, so that a name holding mask characters still finds only its own files.
  const std::string pasta = fOwner->PathBackup();
  const std::string prefixo = "DAZo_" + fName + "_";
  std::vector<std::string> nomes;
  std::error_code ec;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string nome = it->path().filename().string();
    if (nome.size() > prefixo.size() + 4 && nome.starts_with(prefixo) && nome.ends_with(".tef"))
      nomes.push_back(nome);
  }
  std::sort(nomes.begin(), nomes.end());
  for (std::string& nome : nomes) nome = pasta + "/" + nome;
  return nomes;
}

[[noreturn]] void TDAZoTEFDClass::NaoDisponivel(const std::string& Operacao) const {
  throw EDAZoTEFDErro(Operacao + " não disponível para: " + fName);
}

void TDAZoTEFDClass::IniciarRequisicao(const std::string&, int) { NaoDisponivel("IniciarRequisicao"); }
void TDAZoTEFDClass::FinalizarRequisicao() { NaoDisponivel("FinalizarRequisicao"); }
void TDAZoTEFDClass::LerRespostaRequisicao() { NaoDisponivel("LerRespostaRequisicao"); }
void TDAZoTEFDClass::FinalizarResposta(bool) { NaoDisponivel("FinalizarResposta"); }
bool TDAZoTEFDClass::ProcessarRespostaPagamento(const std::string&, double) {
  NaoDisponivel("ProcessarRespostaPagamento");
}
void TDAZoTEFDClass::Inicializar() { NaoDisponivel("Inicializar"); }
void TDAZoTEFDClass::AtivarGP() { NaoDisponivel("AtivarGP"); }
void TDAZoTEFDClass::VerificaAtivo() { NaoDisponivel("VerificaAtivo"); }
void TDAZoTEFDClass::ConfirmarTransacoesAnteriores() { NaoDisponivel("ConfirmarTransacoesAnteriores"); }
bool TDAZoTEFDClass::ATV() { NaoDisponivel("ATV"); }
bool TDAZoTEFDClass::ADM() { NaoDisponivel("ADM"); }
bool TDAZoTEFDClass::CRT(double, const std::string&, const std::string&, int) { NaoDisponivel("CRT"); }
bool TDAZoTEFDClass::CDP(const std::string&, std::string&) { NaoDisponivel("CDP"); }
bool TDAZoTEFDClass::CHQ(double, const std::string&, const std::string&, const std::string&, char,
                         const std::string&, TDateTime, const std::string&, const std::string&, const std::string&,
                         const std::string&, const std::string&, const std::string&, const std::string&,
                         const std::string&) {
  NaoDisponivel("CHQ");
}
void TDAZoTEFDClass::NCN(const std::string&, const std::string&, const std::string&, double, const std::string&) {
  NaoDisponivel("NCN");
}
void TDAZoTEFDClass::CNF(const std::string&, const std::string&, const std::string&, const std::string&) {
  NaoDisponivel("CNF");
}
bool TDAZoTEFDClass::CNC() { NaoDisponivel("CNC"); }
bool TDAZoTEFDClass::CNC(const std::string&, const std::string&, TDateTime, double, const std::string&) {
  NaoDisponivel("CNC");
}
bool TDAZoTEFDClass::PRE(double, const std::string&, int) { NaoDisponivel("PRE"); }

void TDAZoTEFDClass::ExibirMensagemPinPad(const std::string&) {
  throw EDAZoTEFDErro("ExibirMensagemPinPad não disponível para: " + fName);
}

void TDAZoTEFDClass::NCN() {
  NCN(fResp->Rede, fResp->NSU, fResp->Finalizacao, fResp->ValorTotal, fResp->DocumentoVinculado);
}

void TDAZoTEFDClass::CNF() { CNF(fResp->Rede, fResp->NSU, fResp->Finalizacao, fResp->DocumentoVinculado); }

bool TDAZoTEFDClass::ConferirResposta() {
  const auto* txt = dynamic_cast<const TDAZoTEFDRespTXT*>(fResp.get());
  if (!txt) return true;
  return txt->Header() == fReq->Header() && txt->ID() == fReq->ID() && txt->TrailerOk();
}

void TDAZoTEFDClass::VerificarRequisicaoIniciada() {
  if (fReq->Header().empty()) throw EDAZoTEFDErro("Nenhuma Requisição Iniciada");
}

void TDAZoTEFDClass::DesInicializar() {
  fInicializado = false;
  GravaLog(fName + " DesInicializado");
}

std::string TDAZoTEFDClass::CopiarResposta() {
  const std::string pasta = fOwner->PathBackup();
  std::string arquivo;
  for (int n = 1;; ++n) {
    arquivo = pasta + "/DAZo_" + fName + "_" + Int64ComZeros(n, 3) + ".tef";
    if (!Existe(arquivo)) break;
  }
  TDAZoTEFDResp& resp = fOwner->Resp();
  GravaLog(fOwner->Name + " CopiarResposta: " + resp.Header() + " - " + std::to_string(resp.ID()) +
           " Arq: " + arquivo);
  GravaLogConteudo("CopiarResposta:", resp);
  resp.ConteudoProtegido().GravarArquivo(arquivo, true);
  resp.SetArqBackup(arquivo);
  return resp.ArqBackup();
}

void TDAZoTEFDClass::ProcessarResposta() {
  VerificarRequisicaoIniciada();
  GravaLog(fName + " ProcessarResposta: " + fReq->Header());
  fOwner->SetEstadoResp(respProcessando);
  TDAZoTEFDRespostasPendentes& pendentes = fOwner->RespostasPendentes();
  if (fResp->QtdLinhasComprovante > 0) {
    try {
      auto copia = CriarResposta(fTipo);
      copia->Assign(*fResp);
      pendentes.Add(std::move(copia));
      ImprimirRelatorio();
      if (fOwner->OnDepoisConfirmarTransacoes) fOwner->OnDepoisConfirmarTransacoes(pendentes);
    } catch (...) {
      pendentes.Clear();
      throw;
    }
    pendentes.Clear();
  } else if (!Trim(fResp->TextoEspecialOperador).empty()) {
    fOwner->DoExibeMsg(opmOK, fResp->TextoEspecialOperador);
  }
}

void TDAZoTEFDClass::ImprimirRelatorio() {
  VerificarRequisicaoIniciada();
  if (fResp->QtdLinhasComprovante < 1) return;
  GravaLog(fName + " ImprimirRelatorio: " + fReq->Header());
  if (SalvarArquivoBackup) CopiarResposta();

  bool impressaoOk = false;
  fOwner->BloquearMouseTeclado(true);
  try {
    while (!impressaoOk) {
      bool msgExibida = false;
      auto removerMensagens = [&] {
        if (!msgExibida) return;
        msgExibida = false;
        fOwner->DoExibeMsg(opmRemoverMsgOperador, "");
        fOwner->DoExibeMsg(opmRemoverMsgCliente, "");
      };
      try {
        const char estado = fOwner->EstadoECF();
        if (estado != 'L') {
          if (estado == 'C')
            fOwner->ComandarECF(opeFechaVinculado);
          else if (estado == 'G' || estado == 'R')
            fOwner->ComandarECF(opeFechaGerencial);
          else if (estado == 'N' || estado == 'P' || estado == 'V')
            fOwner->ComandarECF(opeCancelaCupom);
          if (fOwner->EstadoECF() != 'L') throw EDAZoTEFDECF("ECF não está LIVRE");
        }

        bool relatorioAberto = false;
        const TDateTime inicio = Now();
        if (!fResp->TextoEspecialOperador.empty()) {
          msgExibida = true;
          fOwner->DoExibeMsg(opmExibirMsgOperador, fResp->TextoEspecialOperador);
        }
        if (!fResp->TextoEspecialCliente.empty()) {
          msgExibida = true;
          fOwner->DoExibeMsg(opmExibirMsgCliente, fResp->TextoEspecialCliente);
        }
        for (int via = 1; via <= fNumVias; ++via) {
          const std::vector<std::string>& imagem =
              via == 1 ? fResp->ImagemComprovante1aVia : fResp->ImagemComprovante2aVia;
          if (imagem.empty()) continue;
          if (!relatorioAberto) {
            fOwner->ComandarECF(opeAbreGerencial);
            relatorioAberto = true;
          } else if (via != 1) {
            fOwner->ComandarECF(opePulaLinhas);
            fOwner->DoExibeMsg(opmDestaqueVia, "Destaque a " + std::to_string(via) + "ª Via");
          }
          fOwner->ECFImprimeVia(trGerencial, via, imagem);
        }
        if (relatorioAberto) fOwner->ComandarECF(opeFechaGerencial);
        impressaoOk = true;

        if (msgExibida) {
          while ((Now() - inicio) * 86400.0 < 5.0 - 1e-6) {
            Sleep(fOwner->EsperaSleep());
            ProcessarMensagens();
          }
        }
        removerMensagens();
      } catch (const EDAZoTEFDECF&) {
        removerMensagens();
        impressaoOk = false;
      } catch (...) {
        removerMensagens();
        throw;
      }
      if (!impressaoOk && fOwner->DoExibeMsg(opmYesNo, "Erro na impressão.\r\nDeseja tentar novamente ?") != IDYES)
        break;
    }

    const std::string arquivo = fResp->ArqBackup();
    for (int tentativa = 1; Existe(arquivo); ++tentativa) {
      if (fResp->Confirmar) {
        try {
          if (impressaoOk)
            CNF();
          else
            NCN();
        } catch (...) {
          // The file tells the next start what is left to settle.
        }
      }
      try {
        ApagarArquivoVerificando(arquivo);
      } catch (const Exception& e) {
        if (tentativa >= kTentativasTEFD) {
          fOwner->AvisarPendenciaNaoResolvida(arquivo, e.Message());
          break;
        }
      }
    }
  } catch (...) {
    fOwner->BloquearMouseTeclado(false);
    throw;
  }
  fOwner->BloquearMouseTeclado(false);
  if (!impressaoOk) throw EDAZoTEFDECF("Impressão de Relatório Falhou");
}

void TDAZoTEFDClass::VerificarTransacoesPendentesClass(bool aVerificarCupom) {
  if (aVerificarCupom) {
    char estado;
    try {
      estado = fOwner->EstadoECF();
    } catch (...) {
      estado = 'O';
    }
    fOwner->SetGPAtual(fTipo);
    if (std::string("NOPV").find(estado) == std::string::npos) {
      ConfirmarTransacoesPendentesClass();
      return;
    }
  }
  CancelarTransacoesPendentesClass();
}

void TDAZoTEFDClass::ConfirmarTransacoesPendentesClass() {
  TDAZoTEFDRespostasPendentes& pendentes = fOwner->RespostasPendentes();
  pendentes.Clear();
  std::vector<std::string> arquivos = ArquivosBackup();
  const size_t total = arquivos.size();
  std::string nsus;
  int falhas = 0;
  bool confirmado = false;  // the first file's confirmation went through; only its deletion is left
  while (!arquivos.empty()) {
    const std::string arquivo = arquivos.front();
    if (!Existe(arquivo)) {
      arquivos.erase(arquivos.begin());
      falhas = 0;
      confirmado = false;
      continue;
    }
    try {
      if (!confirmado) {
        fResp->LeArquivo(arquivo);
        CNF();
        confirmado = true;
        auto copia = CriarResposta(fResp->TipoGP);
        copia->Assign(*fResp);
        pendentes.Add(std::move(copia));
        if (!Trim(fResp->NSU).empty()) nsus += "NSU: " + fResp->NSU + "\r\n";
      }
      ApagarArquivoVerificando(arquivo);
      arquivos.erase(arquivos.begin());
      falhas = 0;
      confirmado = false;
    } catch (const std::exception& e) {
      if (++falhas >= kTentativasTEFD) {
        fOwner->AvisarPendenciaNaoResolvida(arquivo, e.what());
        arquivos.erase(arquivos.begin());
        falhas = 0;
        confirmado = false;
      }
    }
  }

  try {
    if (fOwner->OnDepoisConfirmarTransacoes && pendentes.Count() > 0) fOwner->OnDepoisConfirmarTransacoes(pendentes);
  } catch (...) {
    pendentes.Clear();
    throw;
  }
  pendentes.Clear();

  if (total > 0)
    fOwner->DoExibeMsg(opmOK, "Transação TEF efetuada.\r\nFavor reimprimir último Cupom.\r\n" + nsus +
                                  "\r\n(Para Cielo utilizar os 6 últimos dígitos.)");
}

void TDAZoTEFDClass::CancelarTransacoesPendentesClass() {
  GravaLog(fName + " CancelarTransacoesPendentesClass ");
  std::vector<std::string> arquivos = ArquivosBackup();

  // Administrative operations, cancellations and unconfirmed answers first, each part in name order.
  std::vector<std::string> primeiros, depois;
  for (const std::string& arquivo : arquivos) {
    bool primeiro = false;
    try {
      fResp->LeArquivo(arquivo);
      primeiro = (!fResp->Header().empty() && std::string("CNC,ADM").find(fResp->Header()) != std::string::npos) ||
                 !fResp->CNFEnviado();
    } catch (...) {
      // Unreadable: handled (and reported) in the loop below.
    }
    (primeiro ? primeiros : depois).push_back(arquivo);
  }
  arquivos = primeiros;
  arquivos.insert(arquivos.end(), depois.begin(), depois.end());
  if (Existe(fArqResp)) arquivos.push_back(fArqResp);

  TDAZoTEFDRespostasPendentes desfeitas;
  int falhas = 0;
  while (!arquivos.empty()) {
    const std::string arquivo = arquivos.front();
    auto largar = [&] {
      arquivos.erase(arquivos.begin());
      falhas = 0;
    };
    if (!Existe(arquivo)) {
      largar();
      continue;
    }
    bool repetirPorOperador = false;
    try {
      fResp->LeArquivo(arquivo);

      bool coberta = false, mesmoDocumento = false;
      for (int i = 0; i < desfeitas.Count() && !coberta; ++i) {
        TDAZoTEFDResp& feita = desfeitas.Item(i);
        if (dynamic_cast<TDAZoTEFDRespTXT*>(&feita) || fTipo == gpVeSPague) {
          coberta = feita.Rede == fResp->Rede && feita.NSU == fResp->NSU && feita.Finalizacao == fResp->Finalizacao &&
                    feita.ValorTotal == fResp->ValorTotal;
        } else {
          coberta = mesmoDocumento = feita.DocumentoVinculado == fResp->DocumentoVinculado;
        }
      }
      if (coberta) {
        // One non-confirmation covers every payment of the same document.
        ApagarArquivoVerificando(arquivo);
        if (mesmoDocumento) {
          auto copia = CriarResposta(fTipo);
          copia->Assign(*fResp);
          desfeitas.Add(std::move(copia));
        }
        largar();
        continue;
      }

      auto obj = CriarResposta(fTipo);
      obj->Assign(*fResp);
      if (fOwner->OnAntesCancelarTransacao) {
        try {
          fOwner->OnAntesCancelarTransacao(*obj);
        } catch (...) {
          // The host cannot stop an undo.
        }
      }
      bool ok = true;
      if (fResp->CNFEnviado() && fResp->Header() != "CHQ") {
        ok = CNC();
        if (!ok && fOwner->DoExibeMsg(opmYesNo, "Não foi possível Cancelar a Transação TEF.\r\nDeseja tentar novamente ?") ==
                       IDYES) {
          repetirPorOperador = true;
          throw EDAZoTEFDErro("CNC nao efetuado");
        }
      } else {
        NCN();
      }
      ApagarArquivoVerificando(arquivo);
      largar();
      if (ok) desfeitas.Add(std::move(obj));
    } catch (const std::exception& e) {
      if (repetirPorOperador) continue;
      if (++falhas >= kTentativasTEFD) {
        fOwner->AvisarPendenciaNaoResolvida(arquivo, e.what());
        largar();
      }
    }
  }

  if (fOwner->OnDepoisCancelarTransacoes) fOwner->OnDepoisCancelarTransacoes(desfeitas);
  if (fTipo == gpTefAuttar && desfeitas.Count() > 0)
    fOwner->DoExibeMsg(opmOK, "Transação TEF não Efetuada Reter o Cupom Fiscal!");
}

void TDAZoTEFDClass::ValidarValorPagamento(double Valor) {
  Valor = ArredondarTEFD(Valor);
  if (Valor <= 0) throw EDAZoTEFDErro("Valor inválido");
  const char estado = fOwner->EstadoECF();
  if (estado != 'N' && estado != 'P' && estado != 'V')
    throw EDAZoTEFDErro("ECF deve estar em Estado de \"Venda\", \"Pagamento\" ou \"Não Fiscal\"");

  TDAZoTEFDRespostasPendentes& pendentes = fOwner->RespostasPendentes();
  pendentes.SaldoAPagar =
      ArredondarTEFD(fOwner->InfoECFAsDouble(ineSubTotal, -98787158) - fOwner->InfoECFAsDouble(ineTotalAPagar, 0));
  const double saldo = pendentes.SaldoRestante();
  const double troco = fOwner->TrocoMaximo;
  if (troco > 0) {
    if (ArredondarTEFD(Valor - (saldo + troco)) > 0.01)
      throw EDAZoTEFDErro("Operação TEF permite Troco Máximo de R$ " + Formatar2(troco));
  } else if (ArredondarTEFD(Valor - saldo) > 0) {
    throw EDAZoTEFDErro("Operação TEF deve ser limitada ao Saldo restante a Pagar");
  }

  const int maximo = fOwner->NumeroMaximoCartoes();
  if (fOwner->MultiplosCartoes() && maximo > 0) {
    const std::string limite = "Multiplos Cartões Limitado a " + std::to_string(maximo) + " operações.";
    if (pendentes.Count() >= maximo) throw EDAZoTEFDErro(limite);
    if (dynamic_cast<const TDAZoTEFDClassTXT*>(this) && ArredondarTEFD(Valor - saldo) != 0 &&
        maximo - pendentes.Count() <= 1)
      throw EDAZoTEFDErro(limite + "\r\n" + "Esta Operação TEF deve ser igual ao Saldo a Pagar");
  }
}

// ---- TDAZoTEFDClassTXT ----

TDAZoTEFDClassTXT::TDAZoTEFDClassTXT(TDAZoComponent* AOwner) : TDAZoTEFDClass(AOwner) {
  SetResp(std::make_unique<TDAZoTEFDRespTXT>());
}

// ---- TDAZoTEFDClassList ----

TDAZoTEFDClass& TDAZoTEFDClassList::Add(std::unique_ptr<TDAZoTEFDClass> AObject) {
  fItens.push_back(std::move(AObject));
  return *fItens.back();
}

TDAZoTEFDClass& TDAZoTEFDClassList::GetObject(int Index) const {
  if (Index < 0 || Index >= Count()) throw EOutOfRange("Índice fora dos limites: " + std::to_string(Index));
  return *fItens[static_cast<size_t>(Index)];
}

void TDAZoTEFDClassList::SetObject(int Index, std::unique_ptr<TDAZoTEFDClass> AObject) {
  if (Index < 0 || Index >= Count()) throw EOutOfRange("Índice fora dos limites: " + std::to_string(Index));
  fItens[static_cast<size_t>(Index)] = std::move(AObject);
}

TDAZoTEFDClass* TDAZoTEFDClassList::PorTipo(TDAZoTEFDTipo ATipo) const {
  for (const auto& item : fItens)
    if (item && item->Tipo() == ATipo) return item.get();
  return nullptr;
}

// ---- Manager kinds ----

void RegistrarGerenciadorTEFD(TDAZoTEFDTipo Tipo, TDAZoTEFDFabricaGerenciador Fabrica) {
  if (Fabrica)
    FabricasGerenciador()[Tipo] = std::move(Fabrica);
  else
    FabricasGerenciador().erase(Tipo);
}

const TDAZoTEFDFabricaGerenciador* FabricaGerenciadorTEFD(TDAZoTEFDTipo Tipo) {
  auto it = FabricasGerenciador().find(Tipo);
  return it == FabricasGerenciador().end() ? nullptr : &it->second;
}
