/*
 * Produces the text and the module matrix of a PIX QR code, records dynamic charges in
 * pix_cobrancas and loads or stores the provider's settings. ModulosQrCode is where the two kinds
 * part: a static code is assembled here and closed with a CRC, while a dynamic one comes from
 * QrCode or, when that is empty, from an HTTP request to the provider. That request uses the
 * address, credentials, validity and message that AplicarConfig copies in from LerConfigPix, so
 * the settings have to be applied before it. A charge row is inserted first, updated by its id
 * afterwards and finally linked to the sale's movement.
 */
#include "payments/pix.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>
#include <qrencode.h>

#include "base/text_routines.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "platform/access/tentativas.h"
#include "platform/crypto/openssl_util.h"
#include "platform/crypto/secret_protection.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {

// Field 26 has a two-digit length, so it holds at most 99 characters. The identifier
// "0014BR.GOV.BCB.PIX" takes 18 and the "01" header with its length takes 4, leaving 99 - 18 - 4 =
// 77 for the key.
constexpr size_t kMaiorChave = 77;

// Readers take one byte per character, so a letter outside ASCII would break lengths and CRC: accents are
// removed and whatever is still not plain ASCII is dropped.
std::string TextoAscii(std::string_view texto) {
  std::string saida;
  size_t i = 0;
  while (i < texto.size()) {
    const auto c = static_cast<unsigned char>(texto[i]);
    if (c < 0x80) {
      // Control characters and DEL are dropped as well, so a line break in the company's name
      // cannot reach the payload.
      if (c >= 0x20 && c < 0x7F) saida += static_cast<char>(c);
      ++i;
      continue;
    }
    // The whole run of non-ASCII bytes is converted in one go, because a UTF-8 letter spans
    // several bytes and must not be split between calls.
    size_t fim = i;
    while (fim < texto.size() && static_cast<unsigned char>(texto[fim]) >= 0x80) ++fim;
    for (char letra : RemoverAcentos(texto.substr(i, fim - i)))
      if (std::isalnum(static_cast<unsigned char>(letra))) saida += letra;
    i = fim;
  }
  return saida;
}

// Writes id, length and value: Campo("54", "10.50") gives "540510.50". The two digits are a
// minimum width, so a value must stay within 99 characters; a third digit would shift what a
// reader takes as the value.
std::string Campo(const char* id, const std::string& valor) {
  char tamanho[8];
  std::snprintf(tamanho, sizeof tamanho, "%02zu", valor.size());
  return id + std::string(tamanho) + valor;
}

// Two decimals, no separators, at least one integer digit. A negative amount is refused: readers would charge
// its absolute value.
std::string TextoValor(Currency valor) {
  if (valor < Currency()) throw EParamError("Valor do PIX não pode ser negativo.");
  std::string digitos = ValorSemPontuacao(valor, 2);
  // Pads to three digits so that the cut below leaves one before the point: "5" becomes "005" and
  // then "0.05", while "1050" gives "10.50".
  if (digitos.size() < 3) digitos.insert(0, 3 - digitos.size(), '0');
  return digitos.substr(0, digitos.size() - 2) + "." + digitos.substr(digitos.size() - 2);
}

}  // namespace

int64_t RegistrarCobrancaPix(db::TConnection& conector, int64_t idVenda, const std::string& codTipoPg, Currency valor) {
  db::TConnection& c = conector.Companion();
  // The insert and LastInsertId share this one session, so the id returned belongs to the row just
  // written.
  db::TQuery q(c,
               "INSERT INTO pix_cobrancas (idVenda, codTipoPg, valor, situacao, dtPedido, dtSituacao, maquina, operador) "
               "VALUES (:venda, :tipo, :valor, 'P', :agora, :agora, :maquina, :operador)");
  // A sale that has no id yet is stored as NULL rather than as 0.
  q.ParamByName("venda") = idVenda > 0 ? Variant(idVenda) : Variant();
  q.ParamByName("tipo") = Variant(codTipoPg);
  q.ParamByName("valor") = Variant(valor);
  // One parameter fills both dtPedido and dtSituacao, so a new row starts with the two equal.
  q.ParamByName("agora") = Variant::DateTime(Now());
  q.ParamByName("maquina") = Variant(access_control::NomeEstacao());
  q.ParamByName("operador") = Variant(Utf8Left(NomeOperador, 50));
  q.ExecSQL();
  return static_cast<int64_t>(c.LastInsertId());
}

void AtualizarCobrancaPix(db::TConnection& conector, int64_t id, TSituacaoCobrancaPix situacao,
                          const std::string& qrCode) {
  db::TQuery q(conector.Companion(),
               "UPDATE pix_cobrancas SET situacao = :situacao, dtSituacao = :agora, qrCode = COALESCE(:qr, qrCode) "
               "WHERE idPixCobranca = :id");
  q.ParamByName("situacao") = Variant(std::string(1, static_cast<char>(situacao)));
  q.ParamByName("agora") = Variant::DateTime(Now());
  // An empty text is bound as NULL, which makes COALESCE keep the QR text already stored; a later
  // change of state therefore does not erase it.
  q.ParamByName("qr") = qrCode.empty() ? Variant() : Variant(qrCode);
  q.ParamByName("id") = Variant(id);
  q.ExecSQL();
}

void VincularCobrancasPix(db::TConnection& conector, const std::vector<int64_t>& cobrancas, int64_t idMovimentacao) {
  for (const int64_t id : cobrancas) {
    // Runs on the caller's connection, unlike the insert and the update of state. An empty list
    // changes nothing.
    db::TQuery q(conector, "UPDATE pix_cobrancas SET idMovimentacao = :mov WHERE idPixCobranca = :id");
    q.ParamByName("mov") = Variant(idMovimentacao);
    q.ParamByName("id") = Variant(id);
    q.ExecSQL();
  }
}

TConfigPix LerConfigPix(db::TConnection& conector) {
  auto ler = [&conector](const char* chave) { return GetConfig("PIX", chave, Variant(""), conector).AsString(); };
  TConfigPix c;
  c.Usuario = ler("USUARIO");
  c.Senha = crypto::RevelarSegredo(ler("SENHA"));
  c.ChaveSecreta = crypto::RevelarSegredo(ler("CHAVESECRETA"));
  c.Endereco = ler("ENDERECO");
  const std::string validade = Trim(ler("VALIDADE"));
  // Digits only, and at most six of them, so std::stoi can neither fail nor overflow. Text such as
  // "-5" or "30 min" leaves the default of 30, but "0" is taken as zero.
  if (!validade.empty() && validade.find_first_not_of("0123456789") == std::string::npos && validade.size() < 7)
    c.Validade = std::stoi(validade);
  c.Mensagem = ler("MENSAGEM");
  return c;
}

void GravarConfigPix(const TConfigPix& config, db::TConnection& conector, bool commit) {
  SetConfig("PIX", "USUARIO", Variant(config.Usuario), conector, false);
  SetConfig("PIX", "SENHA", Variant(crypto::ProtegerSegredo(config.Senha)), conector, false);
  SetConfig("PIX", "CHAVESECRETA", Variant(crypto::ProtegerSegredo(config.ChaveSecreta)), conector, false);
  SetConfig("PIX", "ENDERECO", Variant(config.Endereco), conector, false);
  SetConfig("PIX", "VALIDADE", Variant(std::to_string(config.Validade)), conector, false);
  // Only this last call carries the caller's commit flag, so the six settings are committed
  // together. A new setting belongs above it.
  SetConfig("PIX", "MENSAGEM", Variant(config.Mensagem), conector, commit);
}

uint16_t CRC16CCITT(std::string_view texto) {
  // Starts at 0xFFFF, takes the highest bit first with polynomial 0x1021 and applies no final
  // inversion. "123456789" gives 0x29B1, a handy check after any change; an empty text gives
  // 0xFFFF.
  uint16_t crc = 0xFFFF;
  for (char c : texto) {
    crc ^= static_cast<uint16_t>(static_cast<unsigned char>(c)) << 8;
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

TPix::TPix(db::TConnection& conector) : fConector(conector) {
  db::TQuery q(fConector, "SELECT razaoSocial, cidade FROM empresa LIMIT 1");
  q.Open();
  // Not an error here: a dynamic code does not use the name and city, and PayLoadEstatico refuses
  // them when empty.
  if (q.Eof()) return;
  // The conversion comes before the cut, so that the limit of 25 counts characters that really go
  // into the payload.
  fNome = Esquerda(TextoAscii(q.FieldByName("razaoSocial").AsString()), 25);
  fCidade = Esquerda(TextoAscii(q.FieldByName("cidade").AsString()), 15);
}

TPix::TPix(const TFormaPgtoDto& formaPgto, db::TConnection& conector) : TPix(conector) {
  // Whatever is not exactly "E", an empty value included, becomes dynamic and will need the
  // provider.
  Tipo = formaPgto.TipoPix == "E" ? tpEstatico : tpDinamico;
  Chave = formaPgto.ChavePix;
  Valor = formaPgto.Valor;
}

std::string TPix::PayLoadEstatico(const std::string& CodTransferencia) const {
  if (Chave.size() > kMaiorChave)
    throw EParamError("A chave PIX tem " + std::to_string(Chave.size()) + " caracteres; o QR Code aceita no máximo " +
                      std::to_string(kMaiorChave) + ".");
  // Readers refuse empty name or city fields.
  const std::string valor = TextoValor(Valor);
  if (Trim(fNome).empty())
    throw EParamError("A razão social da empresa não está preenchida: o PIX precisa do nome do beneficiário.");
  if (Trim(fCidade).empty())
    throw EParamError("A cidade da empresa não está preenchida: o PIX precisa da cidade do beneficiário.");
  // An amount of zero is forbidden in field 54: without it the payer types the amount.
  const std::string campoValor = valor == "0.00" ? "" : Campo("54", valor);
  // Fields 26 and 62 are templates whose value is itself a field, so the inner Campo is built
  // first and the outer one measures it: the label "***" gives "0503***" and then "62070503***".
  std::string payload = "000201" + Campo("26", "0014BR.GOV.BCB.PIX" + Campo("01", Chave)) + "52040000" + "5303986" +
                        campoValor + "5802BR" + Campo("59", fNome) + Campo("60", fCidade) +
                        Campo("62", Campo("05", CodTransferencia)) + "6304";
  char crc[8];
  // The CRC also covers its own header "6304", which is why that is appended before the
  // calculation. Leading zeros are kept: 0x1D3 is written "01D3".
  std::snprintf(crc, sizeof crc, "%04X", CRC16CCITT(payload));
  return payload + crc;
}

void TPix::AplicarConfig(const TConfigPix& config) {
  User = config.Usuario;
  Password = config.Senha;
  SecretKey = config.ChaveSecreta;
  Endereco = config.Endereco;
  Validade = config.Validade;
  Mensagem = config.Mensagem;
}

std::string TPix::JsonQrCodeBody() const {
  // Keeps the keys in the order of insertion. Mensagem must be valid UTF-8, because dump throws on
  // anything else.
  nlohmann::ordered_json corpo;
  corpo["valor"] = TextoValor(Valor);
  corpo["minutos"] = std::to_string(Validade);
  corpo["mensagem"] = Mensagem;
  return corpo.dump();
}

std::string TPix::HeaderTransactionHash(const std::string& corpo) const {
  return "Json-Hash: " + LowerCase(crypto::HexUpper(crypto::HmacBytes(EVP_sha256(), SecretKey, corpo)));
}

std::string TPix::GerarDinamico() const {
  // The basic-auth credentials must never travel in clear.
  if (LowerCase(Trim(Endereco)).rfind("https://", 0) != 0)
    throw EParamError("O endereço do provedor PIX deve começar com https://.");
  std::string url = Trim(Endereco);
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += "/api/v1/qrdinamico";
  // Serialised once, so that the text hashed in the header and the text sent are the same bytes.
  const std::string corpo = JsonQrCodeBody();
  net::THttpClient cliente;
  cliente.Settings() = Http;
  // Zero in Http means that no limit was chosen; the 10 seconds are set in the client only, and
  // Http keeps its zero.
  if (cliente.Settings().connectTimeoutMs == 0) cliente.Settings().connectTimeoutMs = 10000;
  if (cliente.Settings().idleTimeoutMs == 0) cliente.Settings().idleTimeoutMs = 10000;
  const net::THttpResponse resposta = cliente.Perform(
      "POST", url,
      {"Authorization: Basic " + crypto::Base64Encode(User + ":" + Password),
       "Accept: application/json, text/plain; q=0.9, text/html;q=0.8", "Accept-Charset: UTF-8, *;q=0.8",
       "Content-Type: application/json; charset=UTF-8", HeaderTransactionHash(corpo)},
      corpo);
  if (!resposta.Completed()) throw net::ENetError("Falha na comunicação com o provedor PIX: " + resposta.errorText);
  // The empty text is turned into an exception by ModulosQrCode; a direct caller has to test for
  // it.
  if (resposta.status != 200) return {};
  // With false as the last argument a malformed body gives a discarded value instead of an
  // exception, and the test below handles it together with missing fields.
  const nlohmann::json json = nlohmann::json::parse(resposta.body, nullptr, false);
  if (json.is_discarded() || !json.contains("data") || !json["data"].is_object() ||
      !json["data"].contains("qrcode") || !json["data"]["qrcode"].is_string())
    throw Exception("O provedor PIX respondeu sem o QR Code.");
  return json["data"]["qrcode"].get<std::string>();
}

std::vector<std::vector<bool>> TPix::ModulosQrCode() const {
  std::string texto;
  std::unique_ptr<QRcode, void (*)(QRcode*)> qr(nullptr, QRcode_free);
  if (Tipo == tpEstatico) {
    texto = PayLoadEstatico();
    // Data mode writes the bytes as they are: no ECI, no guessing of a narrower mode.
    qr.reset(QRcode_encodeData(static_cast<int>(texto.size()), reinterpret_cast<const unsigned char*>(texto.data()),
                               0, QR_ECLEVEL_L));
  } else {
    // A QrCode already set is drawn again without a new request. The text fetched here is not kept
    // in the object, so each call with QrCode empty asks the provider again.
    texto = QrCode.empty() ? GerarDinamico() : QrCode;
    if (texto.empty()) throw Exception("O provedor PIX não gerou o QR Code.");
    qr.reset(QRcode_encodeString(texto.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
  }
  if (!qr) throw Exception("Não foi possível gerar o QR Code PIX.");
  constexpr int kMargem = 2;
  // The margin counts on both sides: a symbol 21 modules wide gives 25 rows of 25.
  const int lado = qr->width + 2 * kMargem;
  // Everything starts light, so the margin needs no writing. Only the lowest bit of each
  // libqrencode byte tells dark from light, hence the mask in the loop.
  std::vector<std::vector<bool>> modulos(static_cast<size_t>(lado), std::vector<bool>(static_cast<size_t>(lado)));
  for (int y = 0; y < qr->width; ++y)
    for (int x = 0; x < qr->width; ++x)
      modulos[static_cast<size_t>(y + kMargem)][static_cast<size_t>(x + kMargem)] = qr->data[y * qr->width + x] & 1;
  return modulos;
}
