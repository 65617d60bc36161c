/*
 * Holds what a CF-e extract print starts from: the linked SAT component, the selected documents
 * and the layout. Each entry point resolves its documents first, the caller's or else the linked
 * component's, and then sets the layout, so a derived printer calls it before building anything.
 * The SAT link is kept on both sides, and none of the pointers held here is owned.
 */
#include "sat/sat_extrato.h"

#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "platform/rtl/text.h"
#include "sat/sat_class.h"

TDAZoSATExtratoClass::TDAZoSATExtratoClass()
    : MsgAppQRCode("Consulte o QR Code pelo aplicativo  \"De olho na nota\", disponível na AppStore (Apple) e "
                   "PlayStore (Android)") {
  FormularioContinuo = true;
}

void TDAZoSATExtratoClass::SetDAZoSAT(TDAZoComponent* AValue) {
  if (AValue == FComponenteSAT) return;
  IDonoSAT* novo = nullptr;
  if (AValue) {
    novo = dynamic_cast<IDonoSAT*>(AValue);
    if (!novo) throw Exception("DAZoSATExtrato.SAT deve ser do tipo TDAZoSAT");
  }
  // Both fields switch before SetExtrato is called, so a call back with the same component stops
  // at the equality test instead of looping.
  IDonoSAT* antigo = FDAZoSAT;
  if (antigo) RemoveFreeNotification(FComponenteSAT);
  FDAZoSAT = novo;
  FComponenteSAT = AValue;
  if (antigo && antigo->Extrato() == this) antigo->SetExtrato(nullptr);
  if (novo) {
    FreeNotification(AValue);
    if (novo->Extrato() != this) novo->SetExtrato(this);
  }
}

void TDAZoSATExtratoClass::Notification(TDAZoComponent* AComponent, TOperation Operation) {
  TDAZoDFeReport::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && FComponenteSAT && AComponent == FComponenteSAT) {
    FDAZoSAT = nullptr;
    FComponenteSAT = nullptr;
  }
}

void TDAZoSATExtratoClass::VerificarDAZoSAT() const {
  if (!FDAZoSAT) throw Exception("Componente DAZoSAT não atribuído");
}

// A given document needs no linked component. Without one the check raises before FCFe changes.
void TDAZoSATExtratoClass::DefinirCFe(cfe::TCFe* ACFe) {
  if (ACFe) {
    FCFe = ACFe;
    return;
  }
  VerificarDAZoSAT();
  FCFe = &FDAZoSAT->CFe();
}

void TDAZoSATExtratoClass::DefinirCFeCanc(cfecanc::TCFeCanc* ACFeCanc) {
  if (ACFeCanc) {
    FCFeCanc = ACFeCanc;
    return;
  }
  VerificarDAZoSAT();
  FCFeCanc = &FDAZoSAT->CFeCanc();
}

void TDAZoSATExtratoClass::ImprimirExtrato(cfe::TCFe* ACFe) {
  DefinirCFe(ACFe);
  FLayOut = lCompleto;
}

void TDAZoSATExtratoClass::ImprimirExtratoResumido(cfe::TCFe* ACFe) {
  DefinirCFe(ACFe);
  FLayOut = lResumido;
}

void TDAZoSATExtratoClass::ImprimirExtratoCancelamento(cfe::TCFe* ACFe, cfecanc::TCFeCanc* ACFeCanc) {
  DefinirCFe(ACFe);
  DefinirCFeCanc(ACFeCanc);
  FLayOut = lCancelamento;
}

std::string TDAZoSATExtratoClass::CalcularConteudoQRCode(const std::string& ID, TDateTime dEmi_hEmi, double Valor,
                                                         const std::string& CPF_CNPJ,
                                                         const std::string& assinaturaQRCODE) {
  // An empty buyer document leaves its field empty but keeps the separator: a sale of 12.5 gives
  // ID|date|12.50||signature.
  return ID + "|" + DataHoraCompacta(dEmi_hEmi) + "|" + FloatParaTexto(Valor, '.', "0.00") + "|" + Trim(CPF_CNPJ) + "|" + assinaturaQRCODE;
}

std::string TDAZoSATExtratoClass::AplicarSeparadorPathPDF(const std::string& APath) const {
  // An empty path gives the relative folder SAT.
  if (APath.empty() || APath.back() == '/') return APath + "SAT";
  return APath + "/SAT";
}

TDAZoSATExtratoReportClass::TDAZoSATExtratoReportClass() {
  MargemInferior = 4;
  MargemSuperior = 2;
  MargemEsquerda = 2;
  MargemDireita = 2;
}
