#include "entities/valida_chave_nfe.h"

#include "base/text_routines.h"
#include "base/validation.h"
#include "dfe/dfe_util.h"
#include "platform/rtl/datetime.h"

namespace {

// A part of digits as a number (the parts are never longer than nine digits).
int ParteNumerica(const std::string& parte) {
  if (parte.empty()) return 0;
  int valor = 0;
  for (char c : parte) {
    if (c < '0' || c > '9') return 0;
    valor = valor * 10 + (c - '0');
  }
  return valor;
}

bool CodigoUFDaChave(int codigo) {
  return (codigo >= 11 && codigo <= 17) || (codigo >= 21 && codigo <= 29) || (codigo >= 31 && codigo <= 33) ||
         codigo == 35 || (codigo >= 41 && codigo <= 43) || (codigo >= 50 && codigo <= 53);
}

bool SoDigitos(const std::string& texto) {
  for (char c : texto)
    if (c < '0' || c > '9') return false;
  return true;
}

// The part padded with zeros to its width; false when it is longer or holds anything but digits.
bool Campo(const std::string& parte, int largura, std::string& chave) {
  if (!SoDigitos(parte) || parte.size() > static_cast<size_t>(largura)) return false;
  chave += CompletarEsquerda(parte, "0", largura);
  return true;
}

}  // namespace

int TStringListNFe::Add(const std::string& texto) {
  if (texto.empty()) return -1;
  fItens.push_back(texto);
  return Count() - 1;
}

TGeraChaveNFe::TGeraChaveNFe(uint8_t modelo, uint8_t ambiente) : fModelo(modelo), fAmbiente(ambiente), versao("3.10") {}

bool TGeraChaveNFe::GeraID() {
  ID.clear();
  cDV = 0;
  if (cUF < 10 || cUF > 99 || tpEmis < 0 || tpEmis > 9) return false;
  const TDateParts data = DecodeDate(dhEmi);
  std::string chave = std::to_string(cUF) + CompletarEsquerda(std::to_string(data.year % 100), "0", 2) +
                      CompletarEsquerda(std::to_string(data.month), "0", 2);
  // A negative series or number has a sign and so is refused as not made of digits.
  if (!Campo(RemoverCaracteresEspeciais(CnpjCpf), 14, chave) || !Campo(modelo, 2, chave) ||
      !Campo(std::to_string(serie), 3, chave) || !Campo(std::to_string(nNF), 9, chave))
    return false;
  chave += std::to_string(tpEmis);
  if (!Campo(cNF, 8, chave)) return false;
  int digito = 0;
  if (!DigitoChaveAcesso(digito, chave)) return false;
  chave += std::to_string(digito);
  ID = "NFe" + chave;
  cDV = digito;
  return true;
}

TValidaChaveNFe::TValidaChaveNFe(const std::string& chave) { SetChaveNFe(chave); }

void TValidaChaveNFe::SetChaveNFe(const std::string& chave) {
  fUF.clear();
  fAno.clear();
  fMes.clear();
  fCnpj.clear();
  fModelo.clear();
  fSerie.clear();
  fNumero.clear();
  fTipo.clear();
  fCodAcesso.clear();
  fDV.clear();
  fChave = SomenteNumeros(chave);
  Validar();
}

int TValidaChaveNFe::Numero() const { return ParteNumerica(fNumero); }

void TValidaChaveNFe::Validar() {
  fResultado.Clear();
  auto falhar = [this](const char* mensagem) { fResultado.Mensage = mensagem; };

  if (fChave.size() != 44) return falhar("A chave de acesso deve conter 44 caracteres.");

  fUF = fChave.substr(0, 2);
  fAno = fChave.substr(2, 2);
  fMes = fChave.substr(4, 2);
  fCnpj = fChave.substr(6, 14);
  fModelo = fChave.substr(20, 2);
  fSerie = fChave.substr(22, 3);
  fNumero = fChave.substr(25, 9);
  fTipo = fChave.substr(34, 1);
  fCodAcesso = fChave.substr(35, 8);
  fDV = fChave.substr(43, 1);

  if (!CodigoUFDaChave(ParteNumerica(fUF))) return falhar("Código da UF inválido.");

  const int anoAtual = DecodeDate(Now()).year - 2000;
  const int ano = ParteNumerica(fAno);
  if (ano < anoAtual - 15 || ano > anoAtual + 5) return falhar("Ano inválido.");

  const int mes = ParteNumerica(fMes);
  if (mes < 1 || mes > 12) return falhar("Mês inválido.");

  // A month's keys carry a few issuers over and over: the last one's verdict serves the next key of the same.
  struct TEmissor {
    std::string digitos, documento;  // the key's 14 digits; the CNPJ or the CPF they hold, empty when neither
  };
  thread_local TEmissor ultimo;
  if (ultimo.digitos.empty() || ultimo.digitos != fCnpj) {
    ultimo.digitos = fCnpj;
    ultimo.documento = ValidarCNPJ(fCnpj) ? fCnpj : ValidarCPF(fCnpj.substr(3)) ? fCnpj.substr(3) : std::string();
  }
  if (ultimo.documento.empty()) return falhar("CNPJ ou CPF inválido.");
  fCnpj = ultimo.documento;

  const int modelo = ParteNumerica(fModelo);
  if (modelo != 55 && modelo != 57 && modelo != 58 && modelo != 65) return falhar("Modelo inválido.");

  if (Modulo11(fChave.substr(0, 43), 9, "0") != fDV) return falhar("A chave informada é inválida.");

  fResultado.HasError = false;
  fResultado.Value = true;
}
