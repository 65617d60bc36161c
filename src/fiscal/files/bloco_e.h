#pragma once
// Block E: the period of the ICMS balance (E100), the own operations' balance (E110) with its obligation (E116),
// and per state the ICMS-ST period (E200), its balance (E210) and, when ST is owed, its obligation (E250).
#include <string>
#include <vector>

#include "fiscal/files/blocos.h"
#include "fiscal/files/c190.h"

namespace efd {

class TBlocoE : public TBlocoMoldura {
 public:
  explicit TBlocoE(db::TConnection* conector) : TBlocoMoldura(conector, "E") {}
  TDateTime DataInicio = 0, DataFim = 0;
  // Block C's list, not owned; none counts as empty.
  const TListaC190* LstC190 = nullptr;

  void GerarE100();
  void GerarE110();
  void GerarE116(Currency icmsRecolher);
  void GerarE200();
  void GerarE210(const std::string& uf);
  void GerarE250(const std::string& uf, Currency stRecolher);

  // The due date of an obligation whose earliest operation is `data`: the company's payment day of that month,
  // or of the next one when the day has come (the month's last day when it is shorter).
  static TDateTime Vencimento(TDateTime data, int diaPagamento);

 protected:
  void GerarRegistros() override;

 private:
  // The sums of an item column over the period's items that match each condition, in one statement.
  std::vector<Currency> Somas(const std::string& coluna, const std::vector<std::string>& condicoes,
                              const std::string& uf = {});
  // The earliest day of the items that match, 0 when none does.
  TDateTime PrimeiraData(const std::string& condicao, const std::string& uf = {});
  std::string CodigoReceita() const;
};

}  // namespace efd
