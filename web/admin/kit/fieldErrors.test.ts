import { describe, expect, it } from 'vitest';
import { ApiError } from '@/api';
import { fieldErrors } from './fieldErrors';

const refusal = (detail: unknown, status = 422) => new ApiError(status, JSON.stringify(detail), { detail });
const item = (loc: unknown, msg: unknown) => ({ type: 'value_error', loc, msg, input: null });

describe('fieldErrors', () => {
  it.each([
    ['a field refused by its validator, without the validator\'s prefix',
      refusal([item(['body', 'audit_hec_url'], 'Value error, enter an http:// or https:// address')]),
      { audit_hec_url: 'Enter an http:// or https:// address' }],
    ['the first message of each field',
      refusal([item(['body', 'max_tokens'], 'Input should be a valid integer'), item(['body', 'max_tokens'], 'second'),
        item(['body', 'brand_name'], 'Field required')]),
      { max_tokens: 'Input should be a valid integer', brand_name: 'Field required' }],
    ['nothing for items that name no body field', refusal([item(['query', 'limit'], 'bad'), item('body', 'bad'), null, item(['body', 3], 'x')]), {}],
    ['nothing for a refusal in words', new ApiError(422, 'Unprocessable', { detail: 'Unprocessable' }), {}],
    ['nothing for other statuses', refusal([item(['body', 'brand_name'], 'x')], 409), {}],
    ['nothing for other failures', new Error('offline'), {}],
  ])('%s', (_name, error, expected) => {
    expect(fieldErrors(error)).toEqual(expected);
  });
});
