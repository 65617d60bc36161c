#pragma once
// Brazilian document numbers and codes checked by kind; a failed check leaves one Portuguese text.
#include <functional>
#include <string>

#include "dfe/check_digit.h"
#include "dfe/component.h"

enum TDAZoValTipoDocto {
  docCPF,
  docCNPJ,
  docUF,
  docInscEst,
  docNumCheque,
  docPIS,
  docCEP,
  docCartaoCredito,
  docSuframa,
  docGTIN,
  docRenavam,
  docEmail,
  docCNH,
  docPrefixoGTIN,
  docCAEPF,
  docPlacaMercosul,
  docCNS,
};

using TDAZoValidadorMsg = std::function<void(const std::string& Mensagem)>;

class TDAZoValidador : public TDAZoComponent {
 public:
  // The owner takes no part: the creator frees the validator.
  explicit TDAZoValidador(TDAZoComponent* AOwner = nullptr);
  TDAZoValidador(const TDAZoValidador&) = delete;
  TDAZoValidador& operator=(const TDAZoValidador&) = delete;

  TDAZoValTipoDocto TipoDocto() const { return tipoDocto_; }
  void SetTipoDocto(TDAZoValTipoDocto value) { tipoDocto_ = value; }
  const std::string& Documento() const { return documento_; }
  // A new value clears the last result: MsgErro reads "Função Validar não foi chamada" until Validar runs.
  void SetDocumento(const std::string& value);
  // The UF for docInscEst (required) and docCEP (optional).
  const std::string& Complemento() const { return complemento_; }
  void SetComplemento(const std::string& value) { complemento_ = value; }
  // Characters dropped from Documento before checking.
  const std::string& IgnorarChar() const { return ignorarChar_; }
  void SetIgnorarChar(const std::string& value) { ignorarChar_ = value; }
  bool AjustarTamanho() const { return ajustarTamanho_; }
  void SetAjustarTamanho(bool value) { ajustarTamanho_ = value; }
  bool PermiteVazio() const { return permiteVazio_; }
  void SetPermiteVazio(bool value) { permiteVazio_ = value; }
  bool ExibeDigitoCorreto() const { return exibeDigitoCorreto_; }
  void SetExibeDigitoCorreto(bool value) { exibeDigitoCorreto_ = value; }
  bool RaiseExcept() const { return raiseExcept_; }
  void SetRaiseExcept(bool value) { raiseExcept_ = value; }
  const TDAZoValidadorMsg& OnMsgErro() const { return onMsgErro_; }
  void SetOnMsgErro(TDAZoValidadorMsg handler) { onMsgErro_ = std::move(handler); }

  const std::string& DoctoValidado() const { return doctoValidado_; }
  const std::string& MsgErro() const { return msgErro_; }
  const std::string& DigitoCalculado() const { return digitoCalculado_; }
  TDAZoCalcDigito& Modulo() { return modulo_; }

  // True when valid. Raises Exception for a kind outside the enumeration, and with RaiseExcept for a failed check.
  bool Validar();
  // The cleaned document in the display form of its kind; neither validates nor touches MsgErro.
  std::string Formatar() const;

 private:
  std::string LimparDocumento() const;
  // Pads DoctoValidado on the left with "0" (or cuts it) when AjustarTamanho asks for it.
  void AjustarParaTamanho(int tamanho);
  // False, with the kind's size message, unless DoctoValidado is exactly that many digits.
  bool TemDigitos(size_t tamanho, const char* nome);
  // Sets MsgErro, with the calculated digits after the suffix when ExibeDigitoCorreto is on.
  void Falhar(const std::string& mensagem, const std::string& sufixo = "");
  void ValidarUF(const std::string& uf);

  void ValidarCPF();
  void ValidarCNPJ();
  void ValidarIE();
  void ValidarCheque();
  void ValidarPIS();
  void ValidarCEP();
  void ValidarCartaoCredito();
  void ValidarSuframa();
  void ValidarGTIN();
  void ValidarRenavam();
  void ValidarEmail();
  void ValidarCNH();
  void ValidarPrefixoGTIN();
  void ValidarCAEPF();
  void ValidarPlaca();
  void ValidarCNS();

  TDAZoValTipoDocto tipoDocto_ = docCPF;
  std::string documento_;
  std::string complemento_;
  std::string ignorarChar_ = "./-";
  bool ajustarTamanho_ = false;
  bool permiteVazio_ = false;
  bool exibeDigitoCorreto_ = false;
  bool raiseExcept_ = false;
  TDAZoValidadorMsg onMsgErro_;
  std::string doctoValidado_;
  std::string msgErro_;
  std::string digitoCalculado_;
  TDAZoCalcDigito modulo_;
};

// One check on a validator of their own; the error text, empty when the document is valid.
std::string ValidarDocumento(TDAZoValTipoDocto tipoDocto, const std::string& documento,
                             const std::string& complemento = "");
std::string ValidaCPF(const std::string& documento);
std::string ValidaCNPJ(const std::string& documento);
std::string ValidaIE(const std::string& ie, const std::string& uf);
std::string ValidaGTIN(const std::string& codigo);
std::string ValidarPrefixoGTIN(const std::string& codigo);
// CNPJ when the text holds more than 11 digits, CPF otherwise.
std::string ValidarCNPJouCPF(const std::string& documento);

// The GTIN check digit of the code's digits (all but the check digit itself).
int CalcularDigitoGTIN(const std::string& digitos);
