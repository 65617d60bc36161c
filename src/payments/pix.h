#pragma once
// TPix: the PIX code of a sale's payment line. For a static PIX it writes the copy-and-paste payload of the
// Central Bank's BR Code (merchant-presented EMV QR), with the company as beneficiary, the payment type's key and
// the line's amount, closed by a CRC-16/CCITT-FALSE; a dynamic PIX's code comes from the PIX provider.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "payments/forma_pgto.h"
#include "platform/db/connection.h"
#include "platform/net/http_client.h"
#include "platform/rtl/currency.h"

enum TTipoPIX { tpEstatico, tpDinamico };

// CRC-16/CCITT-FALSE over one byte per character.
uint16_t CRC16CCITT(std::string_view texto);

// The PIX provider of dynamic codes: rows of group "PIX" of configuracoes. The password and the secret key are
// stored protected and come back in clear only in memory.
struct TConfigPix {
  std::string Usuario;
  std::string Senha;
  std::string ChaveSecreta;
  // The provider's https address; the request goes to its path "/api/v1/qrdinamico".
  std::string Endereco;
  // Validity of a dynamic code in minutes, and the message shown to the payer.
  int32_t Validade = 30;
  std::string Mensagem;
};
// Keys "USUARIO", "SENHA", "CHAVESECRETA", "ENDERECO", "VALIDADE", "MENSAGEM"; a missing row reads as empty
// (validity 30).
TConfigPix LerConfigPix(db::TConnection& conector);
// Commits only when asked.
void GravarConfigPix(const TConfigPix& config, db::TConnection& conector, bool commit);

// A dynamic charge asked of the PIX provider for a sale's payment line, kept in pix_cobrancas from before the
// request goes out, then with the provider's QR text (which names the charge there) and the operator's answer,
// so that a payment made after Esc, or after a lost answer, can be traced to its sale. Each change is committed
// at once on the connection's companion session, whatever the sale's transaction does.
enum class TSituacaoCobrancaPix : char { Pedida = 'P', SemQrCode = 'S', Mostrada = 'G', Confirmada = 'C', Deixada = 'E' };
// The row of a request about to go out, with this station and operator: its id.
int64_t RegistrarCobrancaPix(db::TConnection& conector, int64_t idVenda, const std::string& codTipoPg, Currency valor);
// The new state, with the QR text when given.
void AtualizarCobrancaPix(db::TConnection& conector, int64_t id, TSituacaoCobrancaPix situacao,
                          const std::string& qrCode = {});
// The charges asked while a sale was being paid, whatever their answer, point at its movement; on the
// connection itself, so that the link stands or falls with the movement's transaction.
void VincularCobrancasPix(db::TConnection& conector, const std::vector<int64_t>& cobrancas, int64_t idMovimentacao);

class TPix {
 public:
  // Reads the beneficiary from the first company row; no row leaves name and city empty.
  explicit TPix(db::TConnection& conector);
  // Then Tipo, Chave and Valor from the line: static when its TipoPix is "E".
  TPix(const TFormaPgtoDto& formaPgto, db::TConnection& conector);

  // The static payload with reference label CodTransferencia; an amount that rounds to 0,00 leaves field 54
  // out. EParamError when the key is longer than the 77 characters the merchant account field can carry, the
  // amount is negative, or the company's name or city is empty.
  std::string PayLoadEstatico(const std::string& CodTransferencia = "***") const;

  // The QR code: rows of modules (true dark) with a quiet zone of 2 on every side, level L. The static payload
  // in byte mode without ECI; the dynamic code's text (QrCode, else GerarDinamico) in the mode the encoder chooses.
  std::vector<std::vector<bool>> ModulosQrCode() const;

  // The dynamic request's body: "valor" (two decimals), "minutos" and "mensagem", all strings. EParamError for
  // a negative amount.
  std::string JsonQrCodeBody() const;
  // "Json-Hash: " and the HMAC-SHA-256 of the body under SecretKey, in lower-case hexadecimal.
  std::string HeaderTransactionHash(const std::string& corpo) const;
  // The provider's code text: POST of the body to Endereco + "/api/v1/qrdinamico" with basic authentication;
  // empty for an answer other than 200. An address that is not https, a transport error or an answer without
  // data.qrcode raise.
  std::string GerarDinamico() const;
  // User, Password, SecretKey, Endereco, Validade and Mensagem from the settings.
  void AplicarConfig(const TConfigPix& config);

  std::string NomeBeneficiario() const { return fNome; }
  std::string CidadeBeneficiario() const { return fCidade; }

  std::string Chave;
  std::string User;
  std::string Password;
  std::string SecretKey;
  std::string Guid;
  std::string Mensagem;
  Currency Valor;
  std::string QrCode;
  TTipoPIX Tipo = tpEstatico;
  std::string Endereco;
  int32_t Validade = 30;
  // Trusted roots and time-outs of the dynamic request (10 s to connect, 10 s without data).
  net::THttpSettings Http;

 private:
  db::TConnection& fConector;
  std::string fNome;    // at most 25 characters, plain ASCII
  std::string fCidade;  // at most 15 characters, plain ASCII
};
