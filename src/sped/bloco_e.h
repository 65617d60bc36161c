#pragma once
// Block E: the period of the ICMS balance (E100), the own operations' balance (E110) with its obligation (E116),
// and per state the ICMS-ST period (E200), its balance (E210) and, when ST is owed, its obligation (E250).
#include <string>
#include <vector>

#include "sped/apuracao_icms.h"
#include "sped/blocos.h"
#include "sped/c190.h"

namespace efd {

class TBlocoE : public TBlocoMoldura {
 public:
  explicit TBlocoE(db::TConnection* conector) : TBlocoMoldura(conector, "E") {}
  TDateTime DataInicio = 0, DataFim = 0;
  // Block C's list, not owned; none counts as empty.
  const TListaC190* LstC190 = nullptr;
  // Block C's balance sums over the goods notes it read, not owned: the block then reads only the period's other
  // movements. None: it reads them all.
  const TApuracaoIcms* ApuracaoNotas = nullptr;

  void GerarE100();
  void GerarE110();
  // primeira: the earliest exit with ICMS, 0 when none (then no E116).
  void GerarE116(Currency icmsRecolher, TDateTime primeira);
  void GerarE200();
  void GerarE210(const std::string& uf);
  // primeira: the earliest exit of the state that retains ST.
  void GerarE250(const std::string& uf, Currency stRecolher, TDateTime primeira);

  // The due date of an obligation whose earliest operation is `data`: the company's payment day of that month,
  // or of the next one when the day has come (the month's last day when it is shorter).
  static TDateTime Vencimento(TDateTime data, int diaPagamento);

 protected:
  void GerarRegistros() override;

 private:
  // The balance sums: block C's, with the items of the movements it did not read added in one statement grouped
  // by what the balance tells apart.
  void Apurar();
  std::string CodigoReceita() const;

  TApuracaoIcms fApuracao;
};

}  // namespace efd
