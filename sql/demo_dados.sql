-- Data of the demo ERP installation (scripts/demo.sh). Dates are relative to the day the
-- database is made, so every run of the demo finds the same kinds of pending work.
-- Statements end with ";" at the end of a line.

-- The demo user works in every department and wants every notice.
insert into SIS_USUARIO (ID_USUARIO, NM_USUARIO, NM_ACESSO, ST_OPERACIONAL, ST_COMERCIAL,
    ST_ADMINISTRATIVO, ST_FINANCEIRO, ST_COMPRA, ST_FATURAMENTO, ST_OS, ST_RH,
    ST_AVISAR_PEND_DEPTO, ST_RESTRICAO_PRO_SEG, ST_RESTRICAO_PRO_VENDA, CT_OUTROS_2,
    CT_OUTROS_3, CT_OUTROS_4, CT_OUTROS_5, CT_OUTROS_6, CT_OUTROS_7, CT_OUTROS_8, CT_OUTROS_9)
values (1, 'Usuário Demonstração', 'demo', 'S', 'S', 'S', 'S', 'S', 'S', 'S', 'S',
    'S', 'S', 'N', 'S', 'N', 'S', 'N', 'N', 'N', 'N', 'N');
insert into SIS_USUARIO (ID_USUARIO, NM_USUARIO, NM_ACESSO, ST_OPERACIONAL, ST_COMERCIAL,
    ST_ADMINISTRATIVO, ST_FINANCEIRO, ST_COMPRA, ST_FATURAMENTO, ST_OS, ST_RH,
    ST_AVISAR_PEND_DEPTO, ST_RESTRICAO_PRO_SEG, ST_RESTRICAO_PRO_VENDA)
values (2, 'Maria Vendedora', 'maria', 'N', 'S', 'N', 'N', 'N', 'N', 'N', 'N',
    'N', 'N', 'S');

-- NM_PASTA_EMAIL is set by the demo script to its own e-mail folder.
insert into TAB_PARAMETRO (ID_PARAMETRO, ST_AVISAR_FINANCEIRO_ASSIST, QT_DIAS_REGISTRAR_COB,
    NM_PASTA_EMAIL, VERSAO_ERP, SCRIPT_RODADO)
values (1, 'S', '3', null, '2024.11.2', 3);

insert into MOV_LOG_ATUALIZACAO (NO_LOG_ATUALIZACAO) values (1);
insert into MOV_LOG_ATUALIZACAO (NO_LOG_ATUALIZACAO) values (2);
insert into MOV_LOG_ATUALIZACAO (NO_LOG_ATUALIZACAO) values (3);

-- Payables (type 1) and receivables (type 2).
insert into MOV_FINANCEIRO (ID_MOV_FINANCEIRO, ID_TP_MOV_FINANC, ID_TP_PAGTO, DT_EMISSAO,
    DT_VENCTO, DT_BAIXA, VL_BAIXA, NO_DOC_COBRANCA)
values (1, 1, 1, current_date - 20, current_date, null, 1234.56, null);
insert into MOV_FINANCEIRO (ID_MOV_FINANCEIRO, ID_TP_MOV_FINANC, ID_TP_PAGTO, DT_EMISSAO,
    DT_VENCTO, DT_BAIXA, VL_BAIXA, NO_DOC_COBRANCA)
values (2, 1, 1, current_date - 15, current_date, null, 99.90, null);
insert into MOV_FINANCEIRO (ID_MOV_FINANCEIRO, ID_TP_MOV_FINANC, ID_TP_PAGTO, DT_EMISSAO,
    DT_VENCTO, DT_BAIXA, VL_BAIXA, NO_DOC_COBRANCA)
values (3, 1, 1, current_date - 15, current_date, current_date, 500.00, null);
insert into MOV_FINANCEIRO (ID_MOV_FINANCEIRO, ID_TP_MOV_FINANC, ID_TP_PAGTO, DT_EMISSAO,
    DT_VENCTO, DT_BAIXA, VL_BAIXA, NO_DOC_COBRANCA)
values (4, 1, 1, current_date - 5, current_date + 1, null, 70.00, null);
insert into MOV_FINANCEIRO (ID_MOV_FINANCEIRO, ID_TP_MOV_FINANC, ID_TP_PAGTO, DT_EMISSAO,
    DT_VENCTO, DT_BAIXA, VL_BAIXA, NO_DOC_COBRANCA)
values (5, 2, -2, current_date - 10, current_date + 20, null, 350.00, null);
insert into MOV_FINANCEIRO (ID_MOV_FINANCEIRO, ID_TP_MOV_FINANC, ID_TP_PAGTO, DT_EMISSAO,
    DT_VENCTO, DT_BAIXA, VL_BAIXA, NO_DOC_COBRANCA)
values (6, 2, -3, current_date - 10, current_date + 20, null, 410.00, '000123');

-- Situations of commercial operations and the departments they belong to.
insert into FIX_SITUACAO_ORCAMENTO (ID_SITUACAO_ORCAMENTO, ID_DEPTO_EMPRESA) values (1, -344);
insert into FIX_SITUACAO_ORCAMENTO (ID_SITUACAO_ORCAMENTO, ID_DEPTO_EMPRESA) values (2, -346);
insert into FIX_SITUACAO_ORCAMENTO (ID_SITUACAO_ORCAMENTO, ID_DEPTO_EMPRESA) values (3, -1);

insert into TMP_NAT_OPERACAO_USUARIO (ID_NAT_OPERACAO, ID_USUARIO) values (5102, 1);
insert into TMP_NAT_OPERACAO_USUARIO (ID_NAT_OPERACAO, ID_USUARIO) values (5102, 2);

insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_NAT_OPERACAO, ID_SITUACAO_ORCAMENTO, ID_ST_NF,
    ID_DOC_DUPLICA2, DT_EMISSAO)
values (1, 5102, 1, 1, 5, current_date - 10);
insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_NAT_OPERACAO, ID_SITUACAO_ORCAMENTO, ID_ST_NF,
    ID_DOC_DUPLICA2, DT_EMISSAO)
values (2, 5102, 3, 3, 0, current_date - 2);
insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_NAT_OPERACAO, ID_SITUACAO_ORCAMENTO, ID_ST_NF,
    ID_DOC_DUPLICA2, DT_EMISSAO)
values (3, 5102, 2, 3, 7, current_date - 1);

-- NF-e: one without an answer, one authorised, one whose document was deleted.
insert into MOV_NFE (ID_NF_COMERCIO, CD_CHAVE_ACESSO_NFE, CD_ST_NFE, QT_MEDIA_RESPOSTA_NFE,
    NO_PROTOCOLO_NFE, NO_PROT_CANCEL_NFE, ID_AMBIENTE_NFE)
values (1, '35241112345678000190550010000000011000000011', 204, 0, null, null, 1);
insert into MOV_NFE (ID_NF_COMERCIO, CD_CHAVE_ACESSO_NFE, CD_ST_NFE, QT_MEDIA_RESPOSTA_NFE,
    NO_PROTOCOLO_NFE, NO_PROT_CANCEL_NFE, ID_AMBIENTE_NFE)
values (3, '35241112345678000190550010000000031000000033', 100, 2, '135240000000001', null, 1);
insert into MOV_NFE (ID_NF_COMERCIO, CD_CHAVE_ACESSO_NFE, CD_ST_NFE, QT_MEDIA_RESPOSTA_NFE,
    NO_PROTOCOLO_NFE, NO_PROT_CANCEL_NFE, ID_AMBIENTE_NFE)
values (99, '35241112345678000190550010000000991000000099', 100, 1, '135240000000002', null,
    -262);

insert into MOV_NFE_INUTIL (ID_NFE_INUTIL, CD_RESPOSTA) values (1, null);
insert into MOV_NFE_INUTIL (ID_NFE_INUTIL, CD_RESPOSTA) values (2, '102');

-- Products by segment (CT_OUTROS_n) and sale flag.
insert into CAD_PRODUTO (ID_PRODUTO, NM_PRODUTO, CT_OUTROS_2, CT_OUTROS_4, ST_VENDA)
values (1, 'Parafuso sextavado', 'S', 'N', 'S');
insert into CAD_PRODUTO (ID_PRODUTO, NM_PRODUTO, CT_OUTROS_2, CT_OUTROS_4, ST_VENDA)
values (2, 'Porca borboleta', 'N', 'S', 'S');
insert into CAD_PRODUTO (ID_PRODUTO, NM_PRODUTO, CT_OUTROS_2, CT_OUTROS_4, ST_VENDA)
values (3, 'Arruela lisa', 'N', 'N', 'S');
insert into CAD_PRODUTO (ID_PRODUTO, NM_PRODUTO, CT_OUTROS_2, CT_OUTROS_4, ST_VENDA)
values (4, 'Chave de fenda', 'S', 'N', 'N');

commit;
