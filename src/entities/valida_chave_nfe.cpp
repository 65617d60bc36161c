#include "entities/valida_chave_nfe.h"

#include "base/text_routines.h"
#include "base/validation.h"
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

bool CodigoUFValido(int codigo) {
  return (codigo >= 11 && codigo <= 17) || (codigo >= 21 && codigo <= 29) || (codigo >= 31 && codigo <= 33) ||
         codigo == 35 || (codigo >= 41 && codigo <= 43) || (codigo >= 50 && codigo <= 53);
}

}  // namespace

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

  if (!CodigoUFValido(ParteNumerica(fUF))) return falhar("Código da UF inválido.");

  const int anoAtual = DecodeDate(Now()).year - 2000;
  const int ano = ParteNumerica(fAno);
  if (ano < anoAtual - 15 || ano > anoAtual + 5) return falhar("Ano inválido.");

  const int mes = ParteNumerica(fMes);
  if (mes < 1 || mes > 12) return falhar("Mês inválido.");

  if (!ValidarCNPJ(fCnpj)) {
    const std::string cpf = fCnpj.substr(3);
    if (!ValidarCPF(cpf)) return falhar("CNPJ ou CPF inválido.");
    fCnpj = cpf;
  }

  const int modelo = ParteNumerica(fModelo);
  if (modelo != 55 && modelo != 57 && modelo != 58 && modelo != 65) return falhar("Modelo inválido.");

  if (Modulo11(fChave.substr(0, 43), 9, "0") != fDV) return falhar("A chave informada é inválida.");

  fResultado.HasError = false;
  fResultado.Value = true;
}
