/*
 * Checks and formats Brazilian document numbers and codes, one kind at a time, through the
 * validator class and the free functions at the end. Validar cleans Documento into DoctoValidado,
 * picks the checker for the kind and treats an empty MsgErro as success, so a checker reports
 * failure by writing that text. Most checkers test size and digits first, then recompute the check
 * digits from the leading part and compare them with the ones given. The modulo_ calculator is
 * shared by several checks and keeps its settings between calculations, which is why each use
 * starts with CalculoPadrao. The free functions build a throwaway validator with default settings
 * and return its error text.
 */
#include "dfe/validator.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "dfe/document_format.h"
#include "dfe/state_registration.h"
#include "dfe/text_number.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/utf8_text.h"
#include "platform/rtl/text.h"

namespace {

// Searched as a substring with an eleven-digit text. The dots keep a match from straddling two
// groups: without them "11122222222" would be found as well.
constexpr std::string_view kRepetidos =
    "11111111111.22222222222.33333333333.44444444444.55555555555.66666666666.77777777777.88888888888.99999999999."
    "00000000000";

// "EX" passes as a UF next to the 27 real ones, but it has no row in the CEP table, so a CEP
// checked with the complement "EX" is refused.
constexpr std::string_view kUFs[] = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA",
                                     "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI", "RJ", "RN",
                                     "RS", "RO", "RR", "SC", "SP", "SE", "TO", "EX"};

struct TFaixaCEP {
  std::string_view primeiro;
  std::string_view ultimo;
  std::string_view uf;
};

// Both ends are inclusive and have eight digits, so comparing them as text gives the same order as
// comparing them as numbers. A UF may own several rows, as AM, DF and GO do. The scan stops at the
// first row that fits, so the order of the rows does not matter while they do not overlap.
constexpr TFaixaCEP kFaixasCEP[] = {
    {"01000000", "19999999", "SP"}, {"20000000", "28999999", "RJ"}, {"29000000", "29999999", "ES"},
    {"30000000", "39999999", "MG"}, {"40000000", "48999999", "BA"}, {"49000000", "49999999", "SE"},
    {"50000000", "56999999", "PE"}, {"57000000", "57999999", "AL"}, {"58000000", "58999999", "PB"},
    {"59000000", "59999999", "RN"}, {"60000000", "63999999", "CE"}, {"64000000", "64999999", "PI"},
    {"65000000", "65999999", "MA"}, {"66000000", "68899999", "PA"}, {"68900000", "68999999", "AP"},
    {"69000000", "69299999", "AM"}, {"69300000", "69399999", "RR"}, {"69400000", "69899999", "AM"},
    {"69900000", "69999999", "AC"}, {"70000000", "72799999", "DF"}, {"72800000", "72999999", "GO"},
    {"73000000", "73699999", "DF"}, {"73700000", "76799999", "GO"}, {"77000000", "77999999", "TO"},
    {"78000000", "78899999", "MT"}, {"76800000", "76999999", "RO"}, {"79000000", "79999999", "MS"},
    {"80000000", "87999999", "PR"}, {"88000000", "89999999", "SC"}, {"90000000", "99999999", "RS"},
};

// GS1 company prefix ranges; a GTIN whose prefix lies in none is refused.
struct TFaixaGS1 {
  int primeiro;
  int ultimo;
};

// Inclusive ranges of the three-digit prefix read as a number, so "020" is 20 and lies in {20,
// 29}. Numbers in the gaps, such as 140 to 199, are refused.
constexpr TFaixaGS1 kPrefixosGS1[] = {
    {0, 19},    {20, 29},   {30, 39},   {40, 49},   {50, 59},   {60, 139},  {200, 299}, {300, 379}, {380, 380},
    {383, 383}, {385, 385}, {387, 387}, {389, 389}, {400, 440}, {450, 459}, {490, 499}, {460, 469}, {470, 470},
    {471, 471}, {474, 474}, {475, 475}, {476, 476}, {477, 477}, {478, 478}, {479, 479}, {480, 480}, {481, 481},
    {482, 482}, {483, 483}, {484, 484}, {485, 485}, {486, 486}, {487, 487}, {488, 488}, {489, 489}, {500, 509},
    {520, 521}, {528, 528}, {529, 529}, {530, 530}, {531, 531}, {535, 535}, {539, 539}, {540, 549}, {560, 560},
    {569, 569}, {570, 579}, {590, 590}, {594, 594}, {599, 599}, {600, 601}, {603, 603}, {604, 604}, {608, 608},
    {609, 609}, {611, 611}, {613, 613}, {615, 615}, {616, 616}, {618, 618}, {619, 619}, {620, 620}, {621, 621},
    {622, 622}, {623, 623}, {624, 624}, {625, 625}, {626, 626}, {627, 627}, {628, 628}, {629, 629}, {640, 649},
    {690, 699}, {700, 709}, {729, 729}, {730, 739}, {740, 740}, {741, 741}, {742, 742}, {743, 743}, {744, 744},
    {745, 745}, {746, 746}, {750, 750}, {754, 755}, {759, 759}, {760, 769}, {770, 771}, {773, 773}, {775, 775},
    {777, 777}, {778, 779}, {780, 780}, {784, 784}, {786, 786}, {789, 790}, {800, 839}, {840, 849}, {850, 850},
    {858, 858}, {859, 859}, {860, 860}, {865, 865}, {867, 867}, {868, 869}, {870, 879}, {880, 880}, {884, 884},
    {885, 885}, {888, 888}, {890, 890}, {893, 893}, {896, 896}, {899, 899}, {900, 919}, {930, 939}, {940, 949},
    {950, 950}, {951, 951}, {955, 955}, {958, 958}, {960, 969}, {977, 977}, {978, 979}, {980, 980}, {981, 984},
    {990, 999},
};

// Compared by code point after decoding from UTF-8. A search by bytes would confuse accented
// letters that share a lead byte. The first entry is the blank.
constexpr std::string_view kCaracteresProibidosEmail =
    " àâêôûãõáéíóúçüñýÀÂÊÔÛÃÕÁÉÍÓÚÇÜÑÝ*;:\\|#$%&*§!()][{}<>˜ˆ´ªº+¹²³";

// Supplies the subject of the "não pode ser vazio" message; the other messages carry their own
// wording.
std::string NomeDoTipo(TDAZoValTipoDocto tipo) {
  switch (tipo) {
    case docCPF: return "CPF";
    case docCNPJ: return "CNPJ";
    case docUF: return "UF";
    case docInscEst: return "Inscrição Estadual";
    case docNumCheque: return "Número de Cheque";
    case docPIS: return "PIS";
    case docCEP: return "CEP";
    case docCartaoCredito: return "Número de Cartão";
    case docSuframa: return "SUFRAMA";
    case docGTIN: return "GTIN";
    case docRenavam: return "Renavam";
    case docEmail: return "E-Mail";
    case docCNH: return "Carteira Nacional de Habilitação";
    case docPrefixoGTIN: return "Prefixo do Código GTIN";
    case docCAEPF: return "CAEPF";
    case docPlacaMercosul: return "Placa";
    case docCNS: return "Número Cartão Nacional do SUS";
  }
  return "Documento";
}

// A character that is no digit counts as 0. The checkers below test for digits beforehand, but
// CalcularDigitoGTIN can be called directly with any text.
int ValorDigito(char c) { return CaractereDigito(c) ? c - '0' : 0; }

// Exact and case-sensitive: "SP" passes, "sp" does not. A docUF document arrives here already in
// upper case through LimparDocumento, while a complement does not.
bool UFValida(const std::string& uf) {
  return std::find(std::begin(kUFs), std::end(kUFs), uf) != std::end(kUFs);
}

}  // namespace

TDAZoValidador::TDAZoValidador(TDAZoComponent* /*AOwner*/) {}

// An e-mail is just trimmed, because its dots, hyphens and letter case belong to the address. The
// other kinds lose the IgnorarChar characters and go to upper case, so "123.456-78" becomes
// "12345678" with the default set. Working on code points lets a multi-byte character in
// IgnorarChar be dropped whole. Blanks inside the text stay, unless IgnorarChar lists them.
std::string TDAZoValidador::LimparDocumento() const {
  if (tipoDocto_ == docEmail) return Trim(documento_);
  const std::u32string ignorar = Utf8ToUtf32(ignorarChar_);
  std::u32string limpo;
  for (char32_t c : Utf8ToUtf32(documento_)) {
    if (ignorar.find(c) == std::u32string::npos) limpo += c;
  }
  return Trim(UpperCase(Utf32ToUtf8(limpo)));
}

void TDAZoValidador::SetDocumento(const std::string& value) {
  // Setting the same text again keeps the last result and message.
  if (value == documento_) return;
  documento_ = value;
  msgErro_ = "Função Validar não foi chamada";
  digitoCalculado_.clear();
  // Uses the kind and ignored characters in force now; Validar cleans again, so changes made to
  // them afterwards still count.
  doctoValidado_ = LimparDocumento();
}

void TDAZoValidador::AjustarParaTamanho(int tamanho) {
  if (ajustarTamanho_) doctoValidado_ = PreencherEsquerda(doctoValidado_, tamanho, '0');
}

bool TDAZoValidador::TemDigitos(size_t tamanho, const char* nome) {
  if (doctoValidado_.size() == tamanho && TextoNumerico(doctoValidado_)) return true;
  msgErro_ = std::string(nome) + " deve ter " + std::to_string(tamanho) + " dígitos. (Apenas números)";
  return false;
}

// digitoCalculado_ must be filled before the call, since it is appended here: "CPF inválido." with
// "09" gives "CPF inválido... Dígito calculado: 09".
void TDAZoValidador::Falhar(const std::string& mensagem, const std::string& sufixo) {
  msgErro_ = mensagem;
  if (exibeDigitoCorreto_ && !sufixo.empty()) msgErro_ += sufixo + digitoCalculado_;
}

bool TDAZoValidador::Validar() {
  // The message has to be cleared first: the checkers write it on failure alone, and a leftover
  // text would read as a new failure.
  msgErro_.clear();
  doctoValidado_ = LimparDocumento();
  digitoCalculado_.clear();

  if (doctoValidado_.empty()) {
    if (permiteVazio_) return true;
    msgErro_ = NomeDoTipo(tipoDocto_) + " não pode ser vazio.";
  }

  // An empty document keeps its message and skips the checkers, several of which read the last
  // character and need at least one.
  if (msgErro_.empty()) {
    switch (tipoDocto_) {
      case docCPF: ValidarCPF(); break;
      case docCNPJ: ValidarCNPJ(); break;
      case docUF: ValidarUF(doctoValidado_); break;
      case docInscEst: ValidarIE(); break;
      case docNumCheque: ValidarCheque(); break;
      case docPIS: ValidarPIS(); break;
      case docCEP: ValidarCEP(); break;
      case docCartaoCredito: ValidarCartaoCredito(); break;
      case docSuframa: ValidarSuframa(); break;
      case docGTIN: ValidarGTIN(); break;
      case docRenavam: ValidarRenavam(); break;
      case docEmail: ValidarEmail(); break;
      case docCNH: ValidarCNH(); break;
      case docPrefixoGTIN: ValidarPrefixoGTIN(); break;
      case docCAEPF: ValidarCAEPF(); break;
      case docPlacaMercosul: ValidarPlaca(); break;
      case docCNS: ValidarCNS(); break;
      default: throw Exception("Tipo de documento informado inválido!");
    }
  }

  if (msgErro_.empty()) return true;
  // The handler runs before the exception, so it is told of the failure even when RaiseExcept is
  // on.
  if (onMsgErro_) onMsgErro_(msgErro_);
  if (raiseExcept_) throw Exception(msgErro_);
  return false;
}

void TDAZoValidador::ValidarUF(const std::string& uf) {
  // A plain look-up in the list: "SP,RJ" is no UF although it occurs inside the comma-joined list.
  if (!UFValida(uf)) msgErro_ = "UF inválido: " + uf;
}

void TDAZoValidador::ValidarCPF() {
  AjustarParaTamanho(11);
  if (!TemDigitos(11, "CPF")) return;
  // Numbers made of one repeated digit satisfy the check-digit arithmetic, so 11111111111 would
  // pass if it were not refused here.
  if (kRepetidos.find(doctoValidado_) != std::string_view::npos) {
    msgErro_ = "CPF inválido !";
    return;
  }
  modulo_.CalculoPadrao();
  // The second check digit covers ten digits, whose weights run from 2 to 11; the limit of 11
  // gives each place its own weight.
  modulo_.SetMultiplicadorFinal(11);
  modulo_.SetDocumento(doctoValidado_.substr(0, 9));
  modulo_.Calcular();
  const std::string primeiro = std::to_string(modulo_.DigitoFinal());
  // The second digit is worked out over the nine digits plus the calculated first one, not the
  // typed one. For 123456789 the first sum is 210, remainder 1, digit 0; over 1234567890 the sum
  // is 255, remainder 2, digit 9, giving "09".
  modulo_.SetDocumento(doctoValidado_.substr(0, 9) + primeiro);
  modulo_.Calcular();
  digitoCalculado_ = primeiro + std::to_string(modulo_.DigitoFinal());
  if (digitoCalculado_ != doctoValidado_.substr(9, 2)) Falhar("CPF inválido.", ".. Dígito calculado: ");
}

namespace {

// The two CNPJ check digits of the first twelve digits, with the standard calculation.
std::string DigitosCNPJ(TDAZoCalcDigito& modulo, const std::string& base) {
  // Resets the weights and formula that an earlier check may have left in the shared calculator,
  // such as the CPF limit of 11.
  modulo.CalculoPadrao();
  modulo.SetDocumento(base);
  modulo.Calcular();
  const std::string primeiro = std::to_string(modulo.DigitoFinal());
  modulo.SetDocumento(base + primeiro);
  modulo.Calcular();
  return primeiro + std::to_string(modulo.DigitoFinal());
}

}  // namespace

void TDAZoValidador::ValidarCNPJ() {
  AjustarParaTamanho(14);
  if (!TemDigitos(14, "CNPJ")) return;
  // Twelve zeros yield the check digits "00", so the all-zero number would pass the comparison
  // below.
  if (doctoValidado_ == std::string(14, '0')) {
    msgErro_ = "CNPJ inválido.";
    return;
  }
  digitoCalculado_ = DigitosCNPJ(modulo_, doctoValidado_.substr(0, 12));
  if (digitoCalculado_ != doctoValidado_.substr(12, 2)) Falhar("CNPJ inválido.", ".. Digito calculado: ");
}

void TDAZoValidador::ValidarIE() {
  // An exempt registration passes before the complement is looked at, so it needs no UF.
  if (UpperCase(Trim(doctoValidado_)) == "ISENTO") return;
  if (complemento_.empty()) {
    msgErro_ = "Informe a UF no campo Complemento";
    return;
  }
  ValidarUF(complemento_);
  if (!msgErro_.empty()) return;

  TVerificacaoIE v{doctoValidado_, complemento_, ajustarTamanho_, exibeDigitoCorreto_, ""};
  // The returned text goes straight into MsgErro, so an empty one means valid. The number and the
  // calculated digit are read back from v, so DoctoValidado ends up as the state check leaves it.
  msgErro_ = VerificarInscricaoEstadual(v);
  doctoValidado_ = v.ie;
  digitoCalculado_ = v.digitoCalculado;
}

void TDAZoValidador::ValidarCheque() {
  if (!TextoNumerico(doctoValidado_)) {
    msgErro_ = "Digite apenas os números do Cheque";
    return;
  }
  modulo_.CalculoPadrao();
  // No length is fixed for a cheque number: whatever its size, the last digit is checked against
  // those before it.
  modulo_.SetDocumento(doctoValidado_.substr(0, doctoValidado_.size() - 1));
  modulo_.Calcular();
  digitoCalculado_ = std::to_string(modulo_.DigitoFinal());
  if (digitoCalculado_ != doctoValidado_.substr(doctoValidado_.size() - 1)) {
    Falhar("Número de Cheque inválido.", ".. Dígito correto: ");
  }
}

void TDAZoValidador::ValidarPIS() {
  AjustarParaTamanho(11);
  if (!TemDigitos(11, "PIS")) return;
  modulo_.CalculoPadrao();
  // Chosen after CalculoPadrao, so that the standard settings do not replace the PIS formula.
  modulo_.SetFormulaDigito(frModulo10PIS);
  modulo_.SetDocumento(doctoValidado_.substr(0, 10));
  modulo_.Calcular();
  digitoCalculado_ = std::to_string(modulo_.DigitoFinal());
  if (digitoCalculado_ != doctoValidado_.substr(10, 1)) Falhar("PIS inválido.", ".. Dígito calculado: ");
}

void TDAZoValidador::ValidarCEP() {
  if (ajustarTamanho_) doctoValidado_ = PreencherEsquerda(Trim(doctoValidado_), 8, '0');
  if (doctoValidado_.size() != 8 || !TextoNumerico(doctoValidado_)) {
    msgErro_ = "CEP deve ter 8 dígitos. (Apenas números)";
    return;
  }
  // Trimmed in place, so Complemento returns the trimmed text after the check.
  complemento_ = Trim(complemento_);
  if (!complemento_.empty()) {
    ValidarUF(complemento_);
    if (!msgErro_.empty()) return;
  }
  // With a complement, rows of other UFs are skipped: "01310100" fits the first SP row when no UF
  // is given, but with "RJ" it falls through to the error below.
  for (const TFaixaCEP& faixa : kFaixasCEP) {
    if (!complemento_.empty() && faixa.uf != complemento_) continue;
    if (doctoValidado_ >= faixa.primeiro && doctoValidado_ <= faixa.ultimo) return;
  }
  msgErro_ = complemento_.empty() ? "CEP inválido !" : "CEP inválido para " + complemento_ + " !";
}

void TDAZoValidador::ValidarCartaoCredito() {
  if (!TextoNumerico(doctoValidado_)) {
    msgErro_ = "Cartão deve ter apenas Números";
    return;
  }
  // Luhn: the digit next to the check digit weighs 2, and the weights alternate leftwards.
  int soma = 0;
  int peso = 2;
  // The test happens before the decrement, so the first index used is the one left of the check
  // digit and the last is 0, with no unsigned wrap inside the body.
  for (size_t i = doctoValidado_.size() - 1; i-- > 0;) {
    const int produto = ValorDigito(doctoValidado_[i]) * peso;
    // Adds the two digits of the product: 8 with weight 2 gives 16, which counts as 1 + 6 = 7.
    soma += produto / 10 + produto % 10;
    peso = 3 - peso;
  }
  // The outer remainder turns 10 into 0 when the sum is already a multiple of ten. For "18" the
  // sum is 1 * 2 = 2 and the digit is 8, so the number passes.
  digitoCalculado_ = std::to_string((10 - soma % 10) % 10);
  if (digitoCalculado_ != doctoValidado_.substr(doctoValidado_.size() - 1)) {
    Falhar("Numero do Cartão Inválido.", ".. Dígito calculado: ");
  }
}

void TDAZoValidador::ValidarSuframa() {
  if (doctoValidado_.size() < 9 || !TextoNumerico(doctoValidado_)) {
    msgErro_ = "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)";
    return;
  }
  modulo_.CalculoPadrao();
  modulo_.SetDocumento(doctoValidado_.substr(0, 8));
  modulo_.Calcular();
  digitoCalculado_ = std::to_string(modulo_.DigitoFinal());
  if (digitoCalculado_ != doctoValidado_.substr(8, 1)) Falhar("Número SUFRAMA inválido.", " Dígito calculado: ");
}

// Padding to 13 places puts the digit next to the check digit at index 12, with weight 3, whatever
// the GTIN's length, so one loop serves all sizes. For "1234567" the even places hold 1, 3, 5 and
// 7, worth 48, and the odd ones 2, 4 and 6, worth 12; the sum of 60 gives digit 0.
int CalcularDigitoGTIN(const std::string& digitos) {
  const std::string alinhado = PreencherEsquerda(digitos, 13, '0');
  int soma = 0;
  for (size_t i = 0; i < alinhado.size(); ++i) soma += ValorDigito(alinhado[i]) * (i % 2 == 0 ? 3 : 1);
  return (10 - soma % 10) % 10;
}

void TDAZoValidador::ValidarGTIN() {
  if (!TextoNumerico(doctoValidado_)) {
    msgErro_ = "Código GTIN inválido, o código GTIN deve conter somente números.";
    return;
  }
  const size_t n = doctoValidado_.size();
  // The four lengths are different kinds of GTIN, so a short code is refused rather than padded,
  // and AjustarTamanho plays no part.
  if (n != 8 && n != 12 && n != 13 && n != 14) {
    msgErro_ = "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres.";
    return;
  }
  digitoCalculado_ = std::to_string(CalcularDigitoGTIN(doctoValidado_.substr(0, n - 1)));
  if (digitoCalculado_ != doctoValidado_.substr(n - 1)) Falhar("Código GTIN inválido.", " Dígito calculado: ");
}

void TDAZoValidador::ValidarRenavam() {
  AjustarParaTamanho(11);
  if (!TemDigitos(11, "RENAVAM")) return;
  constexpr std::string_view kPesos = "3298765432";
  int soma = 0;
  for (size_t i = 0; i < kPesos.size(); ++i) soma += ValorDigito(doctoValidado_[i]) * (kPesos[i] - '0');
  // Multiplying by ten before the remainder gives 11 minus the plain remainder in one step. The
  // base "0000000001" has the sum 2, and 20 % 11 = 9 is its digit. A result of 10 has no single
  // digit and becomes 0.
  int digito = (soma * 10) % 11;
  if (digito == 10) digito = 0;
  digitoCalculado_ = std::to_string(digito);
  if (digitoCalculado_ != doctoValidado_.substr(10, 1)) Falhar("RENAVAM inválido.", ".. Dígito calculado: ");
}

void TDAZoValidador::ValidarEmail() {
  // The address exactly as given: a blank around it is a forbidden character.
  const std::string& email = documento_;
  // Counts characters, not bytes, so an accented letter is one.
  if (Utf8Length(email) < 8) {
    msgErro_ = "e-mail não pode conter menos do que 8 caracteres!";
    return;
  }
  const size_t arroba = email.find('@');
  // Asks for exactly one "@", at least one dot, no two dots in a row, and neither sign at the
  // ends.
  bool valido = arroba != std::string::npos && email.find('@', arroba + 1) == std::string::npos &&
                email.find('.') != std::string::npos && email.find("..") == std::string::npos &&
                email.front() != '.' && email.front() != '@' && email.back() != '.' && email.back() != '@';
  // The first test has put the "@" strictly inside the text, so the neighbours on both sides exist
  // and can be indexed. The domain must also contain a dot of its own.
  if (valido) {
    valido = email[arroba + 1] != '.' && email[arroba - 1] != '.' &&
             email.find('.', arroba + 1) != std::string::npos;
  }
  if (valido) {
    const std::u32string proibidos = Utf8ToUtf32(kCaracteresProibidosEmail);
    for (char32_t c : Utf8ToUtf32(email)) {
      if (proibidos.find(c) != std::u32string::npos) {
        valido = false;
        break;
      }
    }
  }
  if (!valido) msgErro_ = "e-mail inválido!";
}

void TDAZoValidador::ValidarCNH() {
  if (!TemDigitos(11, "C.N.H.")) return;
  if (kRepetidos.find(doctoValidado_) != std::string_view::npos) {
    msgErro_ = "C.N.H. não deve conter números repetidos !";
    return;
  }
  int soma = 0;
  for (int i = 0; i < 9; ++i) soma += ValorDigito(doctoValidado_[i]) * (9 - i);
  int primeiro = soma % 11;
  // Must be taken before the first digit is reduced. A remainder of 10 makes that digit 0 and
  // takes 2 off the second one. For "100000001" the first sum is 9 + 1 = 10, giving 0; the second
  // is 1 + 9 = 10, less 2, giving 8, so the number ends in "08".
  const int ajuste = primeiro == 10 ? -2 : 0;
  if (primeiro > 9) primeiro = 0;

  soma = 0;
  for (int i = 0; i < 9; ++i) soma += ValorDigito(doctoValidado_[i]) * (i + 1);
  int segundo = soma % 11 + ajuste;
  // The adjustment can push a remainder of 0 or 1 below zero; adding 11 gives 9 or 10, and 10 then
  // becomes 0.
  if (segundo < 0) segundo += 11;
  if (segundo > 9) segundo = 0;

  if (std::to_string(primeiro) + std::to_string(segundo) != doctoValidado_.substr(9, 2)) {
    msgErro_ = "C.N.H. Inválida !!";
  }
}

void TDAZoValidador::ValidarPrefixoGTIN() {
  // The full GTIN check runs first, which also guarantees that the conversions below see digits.
  ValidarGTIN();
  if (!msgErro_.empty()) return;
  // The prefix comes from the checked digits, so separators in Documento do not get in the way.
  const std::string gtin = PreencherEsquerda(doctoValidado_, 14, '0');
  // Padded to 14, a GTIN-8 starts with six zeros and its prefix begins at index 6; the longer
  // codes have it after the first place. "7891000315507" becomes "07891000315507" with prefix 789,
  // and "12345670" becomes "00000012345670" with prefix 123.
  const std::string prefixo = std::stoi(gtin.substr(0, 6)) != 0 ? gtin.substr(1, 3) : gtin.substr(6, 3);
  const int numero = std::stoi(prefixo);
  for (const TFaixaGS1& faixa : kPrefixosGS1) {
    if (numero >= faixa.primeiro && numero <= faixa.ultimo) return;
  }
  msgErro_ = "Prefixo \"" + std::to_string(numero) + "\" do GTIN \"" + documento_ + "\" informado inválido";
}

void TDAZoValidador::ValidarCAEPF() {
  AjustarParaTamanho(14);
  if (!TemDigitos(14, "CAEPF")) return;
  if (doctoValidado_ == std::string(14, '0')) {
    msgErro_ = "CAEPF inválido.";
    return;
  }
  const std::string digitos = DigitosCNPJ(modulo_, doctoValidado_.substr(0, 12));
  // The CAEPF digits are the CNPJ ones plus 12, kept to two places: "95" gives 107 and then "07".
  // The sum is at most 111, so one subtraction is enough, and building the text digit by digit
  // keeps the leading zero.
  int valor = (digitos[0] - '0') * 10 + (digitos[1] - '0') + 12;
  if (valor >= 100) valor -= 100;
  digitoCalculado_ = std::string(1, static_cast<char>('0' + valor / 10)) + static_cast<char>('0' + valor % 10);
  if (digitoCalculado_ != doctoValidado_.substr(12, 2)) Falhar("CAEPF inválido.", ".. Digito calculado: ");
}

void TDAZoValidador::ValidarPlaca() {
  // Only length and character set are checked, not where letters and digits stand, so both
  // "ABC1234" and "ABC1D23" pass.
  if (doctoValidado_.size() != 7 || !TextoAlfanumerico(doctoValidado_)) {
    msgErro_ = "Placa deve ter 7 dígitos. (Somente letras e números)";
  }
}

void TDAZoValidador::ValidarCNS() {
  AjustarParaTamanho(15);
  if (Utf8Length(doctoValidado_) != 15) {
    msgErro_ = "O número do Cartão Nacional do SUS deve ter 15 dígitos";
    return;
  }
  // One byte per character, so that a stray accented letter counts as one place like any other non-digit.
  std::string cns;
  for (char32_t c : Utf8ToUtf32(doctoValidado_)) cns += c < 0x80 ? static_cast<char>(c) : '?';
  bool valido = false;
  const char primeiro = cns[0];
  // The first digit selects the rule: 1 and 2 are rebuilt from their first eleven digits, 7, 8 and
  // 9 are checked by the weighted sum of all fifteen, and any other start is invalid.
  if (primeiro == '1' || primeiro == '2') {
    const std::string base = cns.substr(0, 11);
    modulo_.CalculoPadrao();
    // The eleven base digits take the weights 15 down to 5; 4 to 1 belong to the four places that
    // follow them.
    modulo_.SetMultiplicadorInicial(5);
    modulo_.SetMultiplicadorFinal(15);
    modulo_.SetDocumento(base);
    modulo_.Calcular();
    const int soma = modulo_.SomaDigitos();
    const int resto = modulo_.ModuloFinal();
    // A remainder of 1 would need the check digit 10, so the filler becomes "001", whose 1 weighs
    // 2 and adds 2 to the sum. Base "20200000000" sums to 56, remainder 1; 58 leaves 3, so it ends
    // in "0018". In the usual case, "10000000000" sums to 15, remainder 4, and ends in "0007".
    const std::string esperado = resto == 1 ? base + "001" + std::to_string(11 - (soma + 2) % 11)
                                            : base + "000" + std::to_string(resto == 0 ? 0 : 11 - resto);
    valido = cns == esperado;
  } else if (primeiro == '7' || primeiro == '8' || primeiro == '9') {
    modulo_.CalculoPadrao();
    // Here the check digit is part of the sum, with weight 1, so a valid number leaves no
    // remainder by 11.
    modulo_.SetMultiplicadorInicial(1);
    modulo_.SetMultiplicadorFinal(15);
    modulo_.SetDocumento(cns);
    modulo_.Calcular();
    valido = modulo_.ModuloFinal() == 0;
  }
  if (!valido) msgErro_ = "O número do Cartão Nacional do SUS informado é inválido!";
}

// Cleans Documento afresh instead of using DoctoValidado, so it works before Validar and ignores
// any padding Validar applied. Kinds without a display form come back cleaned.
std::string TDAZoValidador::Formatar() const {
  const std::string limpo = LimparDocumento();
  switch (tipoDocto_) {
    case docCPF: return FormatarCPF(limpo);
    case docCNPJ: return FormatarCNPJ(limpo);
    case docInscEst: return FormatarIE(limpo, complemento_);
    case docNumCheque: return FormatarCheque(limpo);
    case docPIS: return FormatarPIS(limpo);
    case docCEP: return FormatarCEP(limpo);
    case docCAEPF: return FormatarCAEPF(limpo);
    case docPlacaMercosul: return FormatarPlaca(limpo);
    default: return limpo;
  }
}

std::string ValidarDocumento(TDAZoValTipoDocto tipoDocto, const std::string& documento,
                             const std::string& complemento) {
  TDAZoValidador validador;
  // Failures come back as text; an unknown kind can still raise from Validar. The other settings
  // keep their defaults, so a CPF that lost its leading zeros is refused for its size, not padded.
  validador.SetRaiseExcept(false);
  validador.SetPermiteVazio(false);
  validador.SetTipoDocto(tipoDocto);
  validador.SetDocumento(documento);
  validador.SetComplemento(complemento);
  validador.Validar();
  return validador.MsgErro();
}

std::string ValidaCPF(const std::string& documento) { return ValidarDocumento(docCPF, documento); }
std::string ValidaCNPJ(const std::string& documento) { return ValidarDocumento(docCNPJ, documento); }
std::string ValidaIE(const std::string& ie, const std::string& uf) { return ValidarDocumento(docInscEst, ie, uf); }
std::string ValidaGTIN(const std::string& codigo) { return ValidarDocumento(docGTIN, codigo); }
std::string ValidarPrefixoGTIN(const std::string& codigo) { return ValidarDocumento(docPrefixoGTIN, codigo); }

std::string ValidarCNPJouCPF(const std::string& documento) {
  // Digits alone are counted, so punctuation does not sway the choice, but the text is passed on
  // whole. A text with few or no digits is therefore reported as a CPF.
  return ValidarDocumento(ApenasDigitos(documento).size() > 11 ? docCNPJ : docCPF, documento);
}
